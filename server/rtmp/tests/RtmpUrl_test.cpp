// RTMP URLs, stream names with arguments, the media file names of stream names, path segments
// and play lists.
#include "RtmpUrl.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "PlayList.h"
#include "StreamNameArgs.h"

namespace {

using namespace RTMP;

// A URL and the fields expected from it.
struct UrlCase {
    const char* url;
    const char* host;
    uint16_t port;
    const char* app;
    const char* stream;
    int32_t protocol;
};

class UrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTest, SplitsIntoHostPortAppAndStream)
{
    const UrlCase& c = GetParam();
    RtmpUrl url;
    ASSERT_TRUE(url.ParseUrl(c.url));
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.app, c.app);
    EXPECT_EQ(url.stream, c.stream);
    EXPECT_EQ(url.protocol, c.protocol);
    // The URL is kept as given, with the stream part and the original case of the scheme.
    EXPECT_EQ(url.tcUrl, c.url);
}

// The last path part is the stream and the parts before it the app, so "app/inst/clip.flv" gives
// "app/inst" and "clip". An .mp4 name gains a prefix and keeps its extension, while an .mp3 name
// gains one and loses it. Port 1935 stands in for a missing port, for 0 and for 123456, which does
// not fit 16 bits. Schemes match in any case, and http counts as plain RTMP.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlTest,
    ::testing::Values(UrlCase{"rtmp://H:1936/live/cam1", "H", 1936, "live", "cam1", RtmpUrl::kRtmp},
                      UrlCase{"rtmp://H/app/inst/clip.flv", "H", 1935, "app/inst", "clip", RtmpUrl::kRtmp},
                      UrlCase{"rtmp://H/vod/movie.mp4", "H", 1935, "vod", "mp4:movie.mp4", RtmpUrl::kRtmp},
                      UrlCase{"rtmp://H/vod/song.mp3", "H", 1935, "vod", "mp3:song", RtmpUrl::kRtmp},
                      UrlCase{"rtmp://H:0/live/a", "H", 1935, "live", "a", RtmpUrl::kRtmp},
                      UrlCase{"rtmp://H/ondemand/x", "H", 1935, "ondemand", "x", RtmpUrl::kRtmp},
                      UrlCase{"RTMPE://H/live/a", "H", 1935, "live", "a", RtmpUrl::kRtmpe},
                      UrlCase{"rtmpte://H/live/a", "H", 1935, "live", "a", RtmpUrl::kRtmpte},
                      UrlCase{"http://H/live/a", "H", 1935, "live", "a", RtmpUrl::kRtmp},
                      UrlCase{"rtmp://H", "H", 1935, "", "", RtmpUrl::kRtmp},
                      UrlCase{"rtmp://H:123456/live/a", "H", 1935, "live", "a", RtmpUrl::kRtmp}));

TEST(RtmpUrl, UrlWithoutSchemeOrRestIsRefused)
{
    RtmpUrl url;
    EXPECT_FALSE(url.ParseUrl("H/live/a"));
    EXPECT_FALSE(url.ParseUrl("rtmp://"));
}

TEST(RtmpUrl, HostOf256CharactersKeepsTheDefault)
{
    RtmpUrl url;
    std::string text = "rtmp://";
    // The overlong host is dropped and not cut short; parsing still succeeds, so a caller has to
    // look at the host itself.
    text.append(256, 'h');
    text += "/live/a";
    ASSERT_TRUE(url.ParseUrl(text.c_str()));
    EXPECT_EQ(url.host, "");
}

TEST(RtmpUrl, ConnectObjectFillsFieldsAndSplitsTheAppQuery)
{
    AMFUtils::AMF0Object object;
    object.SetString("app", "live?token=abc&udata=u1&flag");
    object.SetString("tcUrl", "rtmp://h/live");
    object.SetNumber("objectEncoding", 3);
    object.SetBool("fpad", true);
    // The fraction is cut off and not rounded: 15.9 is read as 15.
    object.SetNumber("capabilities", 15.9);
    RtmpUrl url;
    ASSERT_TRUE(url.ReadConnectObject(&object));
    EXPECT_EQ(url.app, "live");
    EXPECT_EQ(url.tcUrl, "rtmp://h/live");
    EXPECT_EQ(url.objectEncoding, 3);
    EXPECT_TRUE(url.fpad);
    EXPECT_EQ(url.capabilities, 15);
    // Names match in any case. The number matters too: "token" is the first pair and is found with
    // 0 but not with 1. "flag" has no "=" and so no value, which looks the same to the caller as a
    // missing name.
    EXPECT_STREQ(url.GetQueryArg("TOKEN", 0), "abc");
    EXPECT_EQ(url.GetQueryArg("TOKEN", 1), nullptr);
    EXPECT_STREQ(url.GetQueryArg("udata", 1), "u1");
    EXPECT_EQ(url.GetQueryArg("flag", 0), nullptr);
    EXPECT_EQ(url.GetQueryArg("missing", 0), nullptr);
}

TEST(RtmpUrl, ConnectObjectMustBeAnObject)
{
    AMFUtils::AMFString text("live");
    RtmpUrl url;
    EXPECT_FALSE(url.ReadConnectObject(&text));
    // A null object is refused like one of the wrong type, so the caller needs no check of its
    // own.
    EXPECT_FALSE(url.ReadConnectObject(nullptr));
}

// What the source reads from a connect command object with these fields (null: not sent).
RtmpUrl Received(const char* app, const char* tcUrl, const std::string* swfUrl, const uint16_t* secureId)
{
    AMFUtils::AMF0Object object;
    object.SetString("app", app);
    object.SetString("tcUrl", tcUrl);
    if (swfUrl != nullptr) object.SetString("swfUrl", swfUrl->c_str());
    if (secureId != nullptr) object.SetNumber("secureId", *secureId);
    RtmpUrl url;
    // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT macros.
    EXPECT_TRUE(url.ReadConnectObject(&object));
    return url;
}

// Builds one valid proof, then changes one input at a time: token, app, tcUrl, check value or the
// fields sent. Only the untouched combination may be admitted.
TEST(RtmpUrl, SecureIdAdmitsOnlyAProofUnderTheSharedToken)
{
    const char* kApp = "live";
    const char* kTcUrl = "rtmp://127.0.0.1:1935/live";
    RtmpUrl edge;
    edge.app = kApp;
    edge.tcUrl = kTcUrl;
    // The app and tcUrl are set before this call because the proof covers them; changing either
    // one later makes it fail, as two of the cases show.
    edge.MakeSecureProof("sync-token");
    // The proof takes the place of the swfUrl: 32 letters or digits, then 32 hexadecimal digits.
    // The secureId is the check value over all 64 characters.
    ASSERT_EQ(edge.swfUrl.size(), 64u);
    for (size_t i = 0; i < 32; ++i) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(edge.swfUrl[i]))) << i;
    for (size_t i = 32; i < 64; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(edge.swfUrl[i]))) << i;
    EXPECT_EQ(edge.secureId, RtmpUrl::CheckValue(edge.swfUrl.data(), 64));

    RtmpUrl emptyTokenEdge;
    emptyTokenEdge.app = kApp;
    emptyTokenEdge.tcUrl = kTcUrl;
    emptyTokenEdge.MakeSecureProof("");
    // Left untouched, so the cases can send the values a record holds before anything fills it.
    RtmpUrl defaults;
    std::string plainUrl = "http://elsewhere/player.swf";
    // A correct check value for an ordinary URL. Anyone can compute it without the token, so it
    // must not be enough.
    uint16_t plainId = RtmpUrl::CheckValue(plainUrl.data(), uint32_t(plainUrl.size()));
    std::string otherCheck = edge.swfUrl;
    // The cast wraps 65535 to 0, so the result differs from the right value whatever that is.
    uint16_t wrongId = static_cast<uint16_t>(edge.secureId + 1);
    struct Case {
        const char* what;
        RtmpUrl received;
        const char* token;
        bool admitted;
    };
    const Case cases[] = {
        {"the edge's own connect object", Received(kApp, kTcUrl, &edge.swfUrl, &edge.secureId), "sync-token", true},
        {"under another token", Received(kApp, kTcUrl, &edge.swfUrl, &edge.secureId), "other-token", false},
        {"app changed afterwards", Received("vod", kTcUrl, &edge.swfUrl, &edge.secureId), "sync-token", false},
        {"tcUrl changed afterwards", Received(kApp, "rtmp://10.0.0.1/live", &edge.swfUrl, &edge.secureId),
         "sync-token", false},
        {"secureId not the check value", Received(kApp, kTcUrl, &otherCheck, &wrongId), "sync-token", false},
        {"the default record's pair", Received(kApp, kTcUrl, &defaults.swfUrl, &defaults.secureId), "sync-token",
         false},
        {"a plain 16-bit match", Received(kApp, kTcUrl, &plainUrl, &plainId), "sync-token", false},
        {"neither field sent", Received(kApp, kTcUrl, nullptr, nullptr), "sync-token", false},
        {"only swfUrl sent", Received(kApp, kTcUrl, &edge.swfUrl, nullptr), "sync-token", false},
        {"a proof under an empty token",
         Received(kApp, kTcUrl, &emptyTokenEdge.swfUrl, &emptyTokenEdge.secureId), "", false},
        {"the edge's proof checked with an empty token", Received(kApp, kTcUrl, &edge.swfUrl, &edge.secureId), "",
         false},
    };
    // Each case prints its own description, so one failure does not hide the others.
    for (const Case& c : cases) EXPECT_EQ(c.received.CheckSecureId(c.token), c.admitted) << c.what;
    // The record itself, never received, is not admitted either.
    EXPECT_FALSE(edge.CheckSecureId("sync-token"));
}

// The check value is CRC-16/CCITT-FALSE: its published check values.
TEST(RtmpUrl, CheckValueIsTheCcittCrc)
{
    struct Case {
        const char* text;
        // No bytes leave the CRC at its starting value, so the empty text gives 0xFFFF.
        uint16_t crc;
    } cases[] = {{"", 0xFFFF}, {"123456789", 0x29B1}, {"A", 0xB915}};
    for (const Case& c : cases)
        EXPECT_EQ(RtmpUrl::CheckValue(c.text, uint32_t(std::strlen(c.text))), c.crc) << c.text;
}

TEST(StreamNameArgs, SplitsNameAndPairs)
{
    StreamNameArgs args;
    args.Set("cam?token=abc&x");
    EXPECT_STREQ(args.Name(), "cam");
    ASSERT_EQ(args.PairCount(), 2u);
    EXPECT_STREQ(args.PairName(0), "token");
    EXPECT_STREQ(args.PairValue(0), "abc");
    EXPECT_STREQ(args.PairName(1), "x");
    // A pair without "=" still counts and keeps its name, but its value is null and not an empty
    // string.
    EXPECT_EQ(args.PairValue(1), nullptr);
    EXPECT_STREQ(args.Lookup("TOKEN", 0), "abc");
    EXPECT_EQ(args.Lookup("TOKEN", 1), nullptr);
    EXPECT_EQ(args.Lookup("x", 0), nullptr);
}

TEST(StreamNameArgs, KeepsAtMostTwentyPairsAnd1024Bytes)
{
    // Writes 25 pairs, k0 to k24, of which the last five must be dropped without an error.
    std::string text = "n?";
    for (int i = 0; i < 25; ++i) {
        text += 'k';
        text += std::to_string(i);
        text += "=v&";
    }
    StreamNameArgs args;
    args.Set(text.c_str());
    EXPECT_EQ(args.PairCount(), 20u);
    std::string longName(2000, 'a');
    // The same object is set again, and the new name replaces the old one, cut from 2000 to 1024
    // bytes.
    args.Set(longName.c_str());
    EXPECT_EQ(std::string(args.Name()).size(), 1024u);
}

// A stream name as a client sends it, and the file name it stands for.
struct MapCase {
    const char* name;
    const char* file;
};

class MapStreamFileNameTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapStreamFileNameTest, GivesTheMediaFileName)
{
    EXPECT_EQ(MapStreamFileName(GetParam().name), GetParam().file);
}

// A name without an extension is put in lower case and gets .flv, but "Clip.FLV" has one and
// passes unchanged, case included. The mp4: and mp3: prefixes are removed and the rest is put in
// lower case; "mp3:Song" then gains the extension it lacked.
INSTANTIATE_TEST_SUITE_P(Names, MapStreamFileNameTest,
                         ::testing::Values(MapCase{"Clip", "clip.flv"}, MapCase{"Clip.FLV", "Clip.FLV"},
                                           MapCase{"mp4:Movie.mp4", "movie.mp4"}, MapCase{"mp3:Song", "song.mp3"},
                                           MapCase{"cam", "cam.flv"}));

// A name and whether it may serve as a single entry of a folder.
struct SegmentCase {
    const char* name;
    bool single;
};

class SegmentTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentTest, OnlyOneFolderEntryPasses)
{
    EXPECT_EQ(IsSinglePathSegment(GetParam().name), GetParam().single) << GetParam().name;
}

// Only the exact names "." and ".." are refused for their dots, so "..flv" passes. Both kinds of
// slash are refused anywhere in the name, as are the empty name and one with a line break.
INSTANTIATE_TEST_SUITE_P(
    Names, SegmentTest,
    ::testing::Values(SegmentCase{"cam.flv", true}, SegmentCase{"live", true}, SegmentCase{"..flv", true},
                      SegmentCase{"", false}, SegmentCase{".", false}, SegmentCase{"..", false},
                      SegmentCase{"../x.flv", false}, SegmentCase{"a/b.flv", false},
                      SegmentCase{"/etc/passwd", false}, SegmentCase{"a\\b", false}, SegmentCase{"a\nb", false}));

// Follows the position through the list: Next moves it and returns the new item, and at the end
// returns null and leaves it on the last one.
TEST(PlayList, CurrentNextAndClear)
{
    PlayList list;
    EXPECT_EQ(list.Current(), nullptr);
    list.Add("a?x=1", -2, -1);
    list.Add("b", 0, 500);
    ASSERT_NE(list.Current(), nullptr);
    // The item splits its arguments off, so the name is "a" without "?x=1".
    EXPECT_STREQ(list.Current()->name.Name(), "a");
    PlayItem* next = list.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->name.Name(), "b");
    EXPECT_EQ(next->start, 0);
    EXPECT_EQ(next->duration, 500);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_STREQ(list.Current()->name.Name(), "b");
    list.Clear();
    EXPECT_EQ(list.Current(), nullptr);
    list.Add("c", -1, -1);
    // Two items are needed here, since the first alone would not show where the position stands.
    list.Add("d", -1, -1);
    // The position stayed at 1 across the clear.
    EXPECT_STREQ(list.Current()->name.Name(), "d");
}

} // namespace
