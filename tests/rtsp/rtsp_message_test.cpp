// The standard mode's wire formats fed from memory: answer framing and parsing, RTSP URLs and
// control resolution, the SETUP answer's Transport and Session headers, and authentication.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netclient/wire/rtsp_auth.h"
#include "netclient/wire/rtsp_message.h"
#include "netclient/wire/rtsp_transport.h"
#include "netclient/wire/rtsp_url.h"
#include "platform/md5.h"

namespace qvnet {
namespace {

// --- Framing ---------------------------------------------------------------------------

TEST(RtspAnswerFraming, WholeAnswersOnlyWhenHeaderAndBodyAreIn) {
  const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\n";
  const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n";
  struct Case {
    const char* name;
    std::string data;
    AnswerFraming status;
    size_t size;
  };
  const Case cases[] = {
      {"status line only", "RTSP/1.0 200 OK\r\n", AnswerFraming::kIncomplete, 0},
      {"header without its body", head, AnswerFraming::kIncomplete, 0},
      {"body cut short", head + sdp.substr(0, 5), AnswerFraming::kIncomplete, 0},
      {"whole", head + sdp, AnswerFraming::kComplete, head.size() + sdp.size()},
      {"packet behind it stays", head + sdp + "$\x00\x00\x01x", AnswerFraming::kComplete, head.size() + sdp.size()},
      {"no body", "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", AnswerFraming::kComplete, 28},
      {"LF line ends", "RTSP/1.0 200 OK\nCSeq: 3\n\n", AnswerFraming::kComplete, 25},
      {"lower-case length", "RTSP/1.0 200 OK\r\ncontent-length:  2\r\n\r\nab", AnswerFraming::kComplete, 41},
      {"no length: what came with it, up to a packet", "RTSP/1.0 200 OK\r\n\r\nv=0\r\n$\x01", AnswerFraming::kComplete, 24},
      {"length not a number", "RTSP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\n", AnswerFraming::kMalformed, 0},
      {"length past the cap", "RTSP/1.0 200 OK\r\nContent-Length: 70000\r\n\r\n", AnswerFraming::kMalformed, 0},
  };
  for (const Case& c : cases) {
    const AnswerFrame f = FrameRtspAnswer(c.data);
    EXPECT_EQ(f.status, c.status) << c.name;
    EXPECT_EQ(f.size, c.size) << c.name;
  }
  // A header block that never ends is refused once it reaches the cap.
  const std::string endless = "RTSP/1.0 200 OK\r\n" + std::string(200, 'x');
  EXPECT_EQ(FrameRtspAnswer(endless, 100).status, AnswerFraming::kTooLarge);
  EXPECT_EQ(FrameRtspAnswer(head + sdp, head.size() + 3).status, AnswerFraming::kTooLarge);
}

TEST(RtspAnswerParsing, StatusHeadersAndBody) {
  const std::optional<RtspResponse> r = ParseRtspResponse(
      "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nWWW-Authenticate: Basic realm=\"a\"\r\n"
      "www-authenticate: Digest realm=\"b\",\r\n  nonce=\"n\"\r\nContent-Length: 2\r\n\r\nhi");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(r->reason, "Unauthorized");
  ASSERT_NE(r->Header("cseq"), nullptr);
  EXPECT_EQ(*r->Header("CSEQ"), "1");
  const std::vector<std::string_view> challenges = r->Headers("WWW-Authenticate");
  ASSERT_EQ(challenges.size(), 2u);
  EXPECT_EQ(challenges[1], "Digest realm=\"b\", nonce=\"n\"");  // the folded line joined
  EXPECT_EQ(r->body, "hi");
  for (const char* bad : {"", "HTTP/1.1 200 OK\r\n\r\n", "RTSP/1.0 2x0 OK\r\n\r\n", "RTSP/1.0 20\r\n\r\n",
                          "RTSP/1.0 2000 OK\r\n\r\n"}) {
    EXPECT_FALSE(ParseRtspResponse(bad)) << bad;
  }
}

// --- URLs ------------------------------------------------------------------------------

TEST(RtspUrlParsing, AddressesAsUsersTypeThem) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
    const char* request_url;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"rtsp://127.0.0.1:8554/test", true, "127.0.0.1", 8554, "rtsp://127.0.0.1:8554/test", "", ""},
      {"RTSP://cam.local/stream1?x=1#frag", true, "cam.local", 554, "rtsp://cam.local/stream1?x=1", "", ""},
      {"rtsp://admin:p%40ss%3Aw@10.0.0.5:554/Streaming/101", true, "10.0.0.5", 554, "rtsp://10.0.0.5:554/Streaming/101",
       "admin", "p@ss:w"},
      {"rtsp://user@host", true, "host", 554, "rtsp://host", "user", ""},
      {"rtsp://a:b@c@host:1/x", true, "host", 1, "rtsp://host:1/x", "a", "b@c"},
      {"rtsp://host:0/x", false, "", 0, "", "", ""},
      {"rtsp://host:65536/x", false, "", 0, "", "", ""},
      {"rtsp://host:12ab/x", false, "", 0, "", "", ""},
      {"rtsp://[::1]:554/x", false, "", 0, "", "", ""},
      {"rtsp:///path", false, "", 0, "", "", ""},
      {"rtsp://ho st/x", false, "", 0, "", "", ""},
      {"rtsp://u:%zz@host/x", false, "", 0, "", "", ""},
      {"rtsp://u:%00@host/x", false, "", 0, "", "", ""},
      {"http://host/x", false, "", 0, "", "", ""},
      {"host:554/x", false, "", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<RtspUrl> url = ParseRtspUrl(c.text);
    ASSERT_EQ(url.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->request_url, c.request_url) << c.text;
    EXPECT_EQ(url->user, c.user) << c.text;
    EXPECT_EQ(url->password, c.password) << c.text;
    EXPECT_EQ(url->has_credentials, std::string(c.user).size() > 0) << c.text;
  }
}

TEST(RtspUrlParsing, ControlsResolveAgainstTheirBase) {
  struct Case {
    const char* base;
    const char* control;
    const char* url;
  };
  const Case cases[] = {
      {"rtsp://127.0.0.1:8554/test/", "stream=0", "rtsp://127.0.0.1:8554/test/stream=0"},
      {"rtsp://127.0.0.1:8554/test", "stream=0", "rtsp://127.0.0.1:8554/test/stream=0"},
      {"rtsp://h/live.sdp", "trackID=20", "rtsp://h/live.sdp/trackID=20"},
      {"rtsp://h/a", "rtsp://h:554/a/trackID=0", "rtsp://h:554/a/trackID=0"},
      {"rtsp://h/a/", "*", "rtsp://h/a/"},
      {"rtsp://h/a", "", "rtsp://h/a"},
      {"rtsp://h:10/a/b", "/c/streamid=0", "rtsp://h:10/c/streamid=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveRtspUrl(c.base, c.control), c.url) << c.base << " + " << c.control;
}

// --- SETUP answers ---------------------------------------------------------------------

TEST(SetupAnswer, TransportChannelsAndServerPorts) {
  const TransportAnswer tcp = ParseTransportAnswer("RTP/AVP/TCP;unicast;interleaved=6-7;ssrc=1A2B");
  EXPECT_EQ(tcp.interleaved, 6);
  EXPECT_FALSE(tcp.server_port);
  const TransportAnswer udp =
      ParseTransportAnswer("RTP/AVP;unicast;client_port=1600-1601;server_port=6970-6971;source=10.0.0.5");
  EXPECT_EQ(udp.server_port, 6970);
  EXPECT_FALSE(udp.interleaved);
  EXPECT_FALSE(ParseTransportAnswer("RTP/AVP;unicast;server_port=0-1").server_port);
  EXPECT_FALSE(ParseTransportAnswer("RTP/AVP/TCP;interleaved=300-301").interleaved);
  // Only the first transport of a list counts.
  EXPECT_FALSE(ParseTransportAnswer("RTP/AVP;unicast,RTP/AVP/TCP;interleaved=0-1").interleaved);
}

TEST(SetupAnswer, SessionIdsAnyServerMakes) {
  struct Case {
    const char* value;
    bool ok;
    const char* id;
    uint32_t timeout;
  };
  const Case cases[] = {
      {"12345678", true, "12345678", 60},
      {"12345678;timeout=60", true, "12345678", 60},
      {"QvS-3f9a1c;timeout=20", true, "QvS-3f9a1c", 20},
      {" 6B8B4567_x.y$z ; timeout = 5", true, "6B8B4567_x.y$z", 5},
      {"abc;timeout=0", true, "abc", 60},
      {"abc;timeout=soon", true, "abc", 60},
      {"", false, "", 0},
      {";timeout=60", false, "", 0},
      {"a b", false, "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<SessionHeader> s = ParseSessionHeader(c.value);
    ASSERT_EQ(s.has_value(), c.ok) << c.value;
    if (!c.ok) continue;
    EXPECT_EQ(s->id, c.id) << c.value;
    EXPECT_EQ(s->timeout_s, c.timeout) << c.value;
  }
  EXPECT_FALSE(ParseSessionHeader(std::string(257, 'a')));
  EXPECT_TRUE(ParseSessionHeader(std::string(256, 'a')));
}

// --- Authentication --------------------------------------------------------------------

std::string QuotedParam(const std::string& header, const std::string& name) {
  const size_t at = header.find(name + "=\"");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 2;
  return header.substr(from, header.find('"', from) - from);
}

TEST(RtspAuth, DigestPreferredOverBasicAndUnusableChallengesPassedOver) {
  struct Case {
    const char* name;
    std::vector<std::string_view> headers;
    bool usable;
    AuthChallenge::Scheme scheme;
    bool qop;
  };
  const Case cases[] = {
      {"basic", {"Basic realm=\"cam\""}, true, AuthChallenge::Scheme::kBasic, false},
      {"digest after basic", {"Basic realm=\"a\"", "Digest realm=\"b\", nonce=\"n\""}, true,
       AuthChallenge::Scheme::kDigest, false},
      {"two in one header", {"Basic realm=\"a\", Digest realm=\"b\", nonce=\"n\", qop=\"auth,auth-int\""}, true,
       AuthChallenge::Scheme::kDigest, true},
      {"sha-256 only", {"Digest realm=\"b\", nonce=\"n\", algorithm=SHA-256"}, false, AuthChallenge::Scheme::kBasic,
       false},
      {"auth-int only", {"Digest realm=\"b\", nonce=\"n\", qop=\"auth-int\""}, false, AuthChallenge::Scheme::kBasic,
       false},
      {"digest without nonce", {"Digest realm=\"b\""}, false, AuthChallenge::Scheme::kBasic, false},
      {"unterminated quote", {"Digest realm=\"b, nonce=\"n"}, false, AuthChallenge::Scheme::kBasic, false},
      {"carriage return in a value", {"Digest realm=\"a\rInjected: 1\", nonce=\"n\""}, false,
       AuthChallenge::Scheme::kBasic, false},
      {"other scheme", {"Negotiate abc"}, false, AuthChallenge::Scheme::kBasic, false},
      {"nothing", {}, false, AuthChallenge::Scheme::kBasic, false},
  };
  for (const Case& c : cases) {
    const std::optional<AuthChallenge> chosen = ChooseChallenge(c.headers);
    ASSERT_EQ(chosen.has_value(), c.usable) << c.name;
    if (!c.usable) continue;
    EXPECT_EQ(chosen->scheme, c.scheme) << c.name;
    EXPECT_EQ(chosen->qop_auth, c.qop) << c.name;
  }
}

TEST(RtspAuth, BasicCredentials) {
  AuthState state{*ChooseChallenge({"Basic realm=\"x\""}), "Aladdin", "open sesame", 0};
  EXPECT_EQ(AuthorizationValue(state, "DESCRIBE", "rtsp://h/a", "c"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

// RFC 2617 §3.5 (qop=auth, opaque), with RTSP's method in place of GET.
TEST(RtspAuth, DigestWithQopCountsItsNonceAndEchoesOpaque) {
  const std::optional<AuthChallenge> c = ChooseChallenge(
      {"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
       "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""});
  ASSERT_TRUE(c);
  AuthState state{*c, "Mufasa", "Circle Of Life", 0};
  const std::string first = AuthorizationValue(state, "GET", "/dir/index.html", "0a4f113b");
  EXPECT_NE(first.find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << first;
  EXPECT_NE(first.find("qop=auth, nc=00000001, cnonce=\"0a4f113b\""), std::string::npos) << first;
  EXPECT_EQ(QuotedParam(first, "opaque"), "5ccc069c403ebaf9f0171e9517f40e41");
  const std::string second = AuthorizationValue(state, "SETUP", "rtsp://h/a/trackID=0", "1b");
  EXPECT_NE(second.find("nc=00000002"), std::string::npos);
  const std::string ha1 = qvp::Md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
  const std::string ha2 = qvp::Md5Hex("SETUP:rtsp://h/a/trackID=0");
  EXPECT_EQ(QuotedParam(second, "response"),
            qvp::Md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000002:1b:auth:" + ha2));
}

TEST(RtspAuth, DigestWithoutQopAndMd5Sess) {
  AuthState plain{*ChooseChallenge({"Digest realm=\"r\", nonce=\"n\", algorithm=MD5"}), "u", "p", 0};
  const std::string value = AuthorizationValue(plain, "PLAY", "rtsp://h/a", "c");
  const std::string ha1 = qvp::Md5Hex("u:r:p");
  EXPECT_EQ(QuotedParam(value, "response"), qvp::Md5Hex(ha1 + ":n:" + qvp::Md5Hex("PLAY:rtsp://h/a")));
  EXPECT_EQ(value.find("qop"), std::string::npos);
  EXPECT_NE(value.find("algorithm=MD5"), std::string::npos);

  AuthState sess{*ChooseChallenge({"Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess, qop=auth"}), "u", "p", 0};
  const std::string sess_value = AuthorizationValue(sess, "PLAY", "rtsp://h/a", "cc");
  const std::string sess_ha1 = qvp::Md5Hex(ha1 + ":n:cc");
  EXPECT_EQ(QuotedParam(sess_value, "response"),
            qvp::Md5Hex(sess_ha1 + ":n:00000001:cc:auth:" + qvp::Md5Hex("PLAY:rtsp://h/a")));
  // A quote in the user name is escaped, not allowed to end the value.
  AuthState quoted{*ChooseChallenge({"Digest realm=\"r\", nonce=\"n\""}), "a\"b", "p", 0};
  EXPECT_NE(AuthorizationValue(quoted, "PLAY", "u", "c").find("username=\"a\\\"b\""), std::string::npos);
}

}  // namespace
}  // namespace qvnet
