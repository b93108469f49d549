#pragma once
// A running QRZCore for tests with ffmpeg and ffprobe as peers (skipped when they are missing).
#include "ChildProcess.h"
#include "CoreProcess.h"

namespace CoreTest {

class CorePeerTest : public CoreFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RTMPTest::MissingPrograms({"ffmpeg", "ffprobe"}), "");
        CoreFolderTest::SetUp();
        ASSERT_TRUE(Start(m_core, {}));
    }
    std::string Url(const std::string& nameAndArgs) const
    {
        return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/" + nameAndArgs;
    }

    Process m_core;
};

} // namespace CoreTest
