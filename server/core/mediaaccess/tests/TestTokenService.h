#pragma once
// The media access service as tests need it: an IRD handler that accepts the service token and
// answers with its token records, as one "005".
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "IRDConnBase.h"
#include "IRDMCmd.h"
#include "IRDResponder.h"
#include "IRDStatus.h"

class TestTokenService : public IRD::IRDResponder {
public:
    TestTokenService(std::string token, std::vector<std::string> records)
        : m_serviceToken(std::move(token)), m_records(std::move(records))
    {
    }

    // One wire record: the token, the duration and the limit big-endian, the application's
    // length and bytes.
    static std::string Wire(const std::string& token, uint32_t duration, uint32_t limit, const std::string& application)
    {
        std::string bytes = token;
        for (uint32_t value : {duration, limit})
            for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
        bytes += static_cast<char>(application.size());
        return bytes + application;
    }

    void OnCommand(IRD::IRDMCmd& command, IRD::IRDConnBase* connection) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (command.GetName() != "000") return;
        m_token = command.GetCommandText("006");
        bool good = m_token == m_serviceToken;
        IRD::IRDMCmd reply;
        reply.SetName(good ? "_result" : "_error");
        reply.SetTransactionId(command.GetTransactionId());
        reply.AddArgString("001", good ? IRD::kConnectSuccess : IRD::kConnectWrongToken);
        connection->Send(reply);
        if (good && !m_records.empty()) {
            std::string bytes;
            for (const std::string& record : m_records) bytes += record;
            IRD::IRDMCmd list;
            list.SetName("005");
            list.AddArgNumber("007", static_cast<double>(m_records.size()));
            list.AddArgBytes("006", bytes.data(), static_cast<uint32_t>(bytes.size()));
            connection->Send(list);
        }
        m_changed.notify_all();
    }
    // True once a client has sent its "000".
    bool WaitForConnect(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, limit, [&] { return !m_token.empty(); });
    }

private:
    std::string m_serviceToken;
    std::vector<std::string> m_records;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_token;
};
