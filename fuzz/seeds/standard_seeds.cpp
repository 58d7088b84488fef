// Seeds for the standard mode's parsers: answers, descriptions and URLs in the shapes the
// servers in the interop tests and the wire tests use, parameter sets written by libx264, and
// the camera's H.264 as the records a recording holds (for the export's access units).
#include <algorithm>
#include <iterator>
#include <string>

#include "fuzz/seeds/seed_groups.h"

namespace qvseeds {
namespace {

constexpr const char* kSdp =
    "v=0\r\no=- 1188340656180883 1 IN IP4 127.0.0.1\r\ns=Session streamed with GStreamer\r\nt=0 0\r\n"
    "a=range:npt=now-\r\nm=video 0 RTP/AVP 96\r\nc=IN IP4 0.0.0.0\r\na=rtpmap:96 H264/90000\r\na=framerate:25\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkAsBJsBEAAAAMAQAAADIPFi5I=,aM48gA==;"
    "profile-level-id=42c01e\r\na=control:stream=0\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
    "a=control:stream=1\r\n";

std::string Described(const std::string& sdp) {
  return "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Type: application/sdp\r\nContent-Base: rtsp://127.0.0.1:8554/av/\r\n"
         "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void MessageSeeds(SeedSet& seeds) {
  seeds.Save("rtsp_message", "describe", Described(kSdp));
  seeds.Save("rtsp_message", "challenge_digest_qop",
             "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
             "WWW-Authenticate: Digest realm=\"cam\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
             "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", algorithm=MD5\r\n\r\n");
  seeds.Save("rtsp_message", "challenge_md5_sess",
             "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nWWW-Authenticate: Digest realm=\"r\",\r\n nonce=n0, algorithm=MD5-sess, "
             "qop=auth, stale=TRUE\r\n\r\n");
  seeds.Save("rtsp_message", "setup_tcp",
             "RTSP/1.0 200 OK\r\nCSeq: 3\r\nTransport: RTP/AVP/TCP;unicast;interleaved=6-7;ssrc=1A2B3C4D;mode=\"PLAY\"\r\n"
             "Session: QvS-3f9a1c;timeout=60\r\nDate: Mon, 08 Dec 2025 10:00:00 GMT\r\n\r\n");
  seeds.Save("rtsp_message", "setup_udp",
             "RTSP/1.0 200 OK\nCSeq: 3\nTransport: RTP/AVP;unicast;client_port=1600-1601;server_port=6970-6971\n"
             "Session: 12345678\n\n");
  seeds.Save("rtsp_message", "no_length_then_packet", "RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\nv=0\r\n$\x01\x00\x02xy");
}

// An answer whose body holds a '$', then packets; a STAP-A and an FU-A behind CSRCs, an
// extension and padding, as servers outside the dialect send them.
void PacketSeeds(SeedSet& seeds) {
  const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 7\r\nContent-Length: 3\r\n\r\na$b";
  Bytes stream{0};
  stream.insert(stream.end(), answer.begin(), answer.end());
  const Bytes frame{'$', 0, 0, 14, 0x80, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x65, 0x88};
  stream.insert(stream.end(), frame.begin(), frame.end());
  seeds.Save("interleaved_reader", "answer_with_dollar_then_packet", stream);

  const Bytes header{0xB2, 0x60, 0x00, 0x01, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44,  // P, X, CC 2
                     0x55, 0x55, 0x55, 0x55, 0x66, 0x66, 0x66, 0x66,                // CSRCs
                     0xBE, 0xDE, 0x00, 0x01, 0x10, 0xAA, 0x00, 0x00};               // extension
  auto packet = [&](std::initializer_list<uint8_t> payload) {
    Bytes p = header;
    p.insert(p.end(), payload);
    p.insert(p.end(), {0, 0, 0, 4});  // padding
    return p;
  };
  ChunkedInput h264({0x03, 25});  // over TCP, recording
  h264.Add(packet({0x78, 0x00, 0x04, 0x67, 0x42, 0x00, 0x1E, 0x00, 0x02, 0x68, 0xCE}));
  h264.Add(packet({0x7C, 0x85, 0x88, 0x80, 0x01}));
  h264.Add(packet({0x7C, 0x45, 0x02, 0x03}));
  seeds.Save("h264_depacketizer", "stap_a_fu_a_with_header_extras", h264.bytes());
}

void SdpSeeds(SeedSet& seeds) {
  const std::string head = "v=0\r\no=- 1 1 IN IP4 h\r\ns=x\r\nt=0 0\r\n";
  seeds.Save("sdp", "video_pcmu", kSdp);
  seeds.Save("sdp", "audio_first",
             head + "a=control:*\r\nm=audio 0 RTP/AVP 8\r\na=control:trackID=1\r\nm=video 0 RTP/AVP 97\r\n"
                    "a=rtpmap:97 H264/90000\r\na=control:rtsp://h:554/live/trackID=0\r\n");
  seeds.Save("sdp", "jpeg_g726",
             head + "m=video 0 RTP/AVP 26\r\na=framesize:26 640-480\r\na=x-dimensions:640,480\r\n"
                    "m=audio 0 RTP/AVP 96\r\na=rtpmap:96 G726-32/8000\r\na=control:streamid=1\r\n");
  seeds.Save("sdp", "one_track_lf", "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=framerate:29.97\n");
}

void UrlSeeds(SeedSet& seeds) {
  const std::pair<const char*, const char*> cases[] = {
      {"rtsp://admin:p%40ss%3Aw@10.0.0.5:554/Streaming/Channels/101", "trackID=1"},
      {"rtsp://127.0.0.1:8554/av", "stream=0"},
      {"rtsp://cam.local/live.sdp?x=1#f", "rtsp://cam.local:554/live.sdp/trackID=20"},
      {"RTSP://h", "/abs/streamid=0"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ChunkedInput input({});
    input.Add(AsBytes(cases[i].first));
    Bytes bytes = input.bytes();
    const std::string_view control(cases[i].second);
    bytes.insert(bytes.end(), control.begin(), control.end());
    seeds.Save("rtsp_url", "url_" + std::to_string(i), bytes);
  }
}

// The records a recording holds for `units`: every NAL unit with its start code, the larger
// ones cut as FU-A fragments are recorded (a start with the header, continuations without).
Bytes RecordsOf(const std::vector<Bytes>& units) {
  ChunkedInput input({});
  for (const Bytes& au : units) {
    size_t begin = SIZE_MAX;
    auto emit = [&](size_t end) {
      if (begin == SIZE_MAX || end <= begin) return;
      Bytes start{0, 0, 1};
      const size_t first = std::min(end, begin + 600);
      start.insert(start.end(), au.begin() + static_cast<long>(begin), au.begin() + static_cast<long>(first));
      input.Add(start);
      if (first < end) input.Add(std::span<const uint8_t>(au.data() + first, end - first));
    };
    for (size_t i = 0; i + 3 <= au.size(); ++i) {
      if (au[i] != 0 || au[i + 1] != 0 || au[i + 2] != 1) continue;
      emit(i > 0 && au[i - 1] == 0 ? i - 1 : i);
      begin = i + 3;
    }
    emit(au.size());
  }
  return input.bytes();
}

}  // namespace

void MakeStandardSeeds(SeedSet& seeds, const MediaSamples& media) {
  MessageSeeds(seeds);
  PacketSeeds(seeds);
  SdpSeeds(seeds);
  UrlSeeds(seeds);
  seeds.Save("h264_sps", "baseline_704x576", Hex("6742c01ed900b0126c0440000003004000000c83c58b92"));
  seeds.Save("h264_sps", "high_1280x720", Hex("6764001facd9405005bb0110000003001000000303c0f1831960"));
  seeds.Save("h264_sps", "main_1920x1080_cropped", Hex("674d4028eca03c0113f2e022000003000200000300641e30632c"));
  std::vector<Bytes> few(media.h264_units.begin(), media.h264_units.begin() + std::min<size_t>(3, media.h264_units.size()));
  while (!few.empty() && RecordsOf(few).size() > kMaxSeedBytes) few.pop_back();
  if (!few.empty()) seeds.Save("access_units", "camera_records", RecordsOf(few));
}

}  // namespace qvseeds
