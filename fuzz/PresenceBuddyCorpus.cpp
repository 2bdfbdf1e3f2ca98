// fuzz-presencebuddy-corpus <folder>: writes seed files for the buddy-traffic
// fuzz targets: "\bm\" messages (presencebuddymessages), peer input from the
// authentication on (presencepeerframes) and transfer messages
// (presencetransfers).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "online/PresencePeer.h"

namespace {
// Builds seeds for three targets, one folder each, in the form the target takes its bytes. Text
// passes a string on unchanged, while Side puts a control byte in front, which the peer frame
// target reads apart from the rest. Frame wraps a payload as a peer message, and main joins such
// messages into whole conversations.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::vector<uint8_t> Side(uint8_t first, const std::string& s) {
  std::vector<uint8_t> out{first};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}
// Takes data before key, the reverse of PresencePeerFrame, so that messages outside a transfer can
// leave the key out.
std::string Frame(int32_t type, const std::string& data, const std::string& key = std::string()) {
  return PresencePeerFrame(type, key, data);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-presencebuddy-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  const std::filesystem::path bm = root / "presencebuddymessages";
  WriteSeed(bm, "text", Text("\\bm\\1\\f\\3001\\date\\1234\\msg\\hello\\final\\\\bm\\1\\f\\3001\\msg\\x\\final\\"));
  WriteSeed(bm, "request", Text("\\bm\\2\\f\\3002\\msg\\add me|signed|0123456789abcdef0123456789abcdef\\final\\"));
  WriteSeed(bm, "status",
            Text("\\bm\\100\\f\\3001\\msg\\|s|2|ss|Playing|ls|Here|ip|2130706433|p|6500\\final\\"
                 "\\bm\\102\\f\\3001\\msg\\1\\final\\\\bm\\100\\f\\3003\\msg\\|s|1\\final\\"));
  WriteSeed(bm, "invite", Text("\\bm\\101\\f\\3001\\msg\\|p|77\\final\\\\bm\\103\\f\\3001\\msg\\1\\final\\"));
  // The password and the first id must equal those the target gives its connection, and the second
  // id the pid in the auth message, or the signature would not match.
  const std::string sig = PresencePeerSignature("pw", 2001, 3001);
  const std::string auth = "\\auth\\\\pid\\3001\\nick\\Buddy\\sig\\" + sig + "\\final\\";
  const std::filesystem::path frames = root / "presencepeerframes";
  WriteSeed(frames, "accepted", Side(0, auth + Frame(1, "hello") + Frame(102, "1") + Frame(103, "1")));
  // First byte 2 leaves bit 0 clear (the peer opened) and gives chunks of (2 >> 1) * 64 + 1 = 65
  // bytes, so the 300-byte text spans several; 0 and 1 give single bytes.
  WriteSeed(frames, "accepted-chunks", Side(2, auth + Frame(1, std::string(300, 'x')) + Frame(200, "\\version\\1", "1 2 3")));
  WriteSeed(frames, "wrong-signature", Side(0, "\\auth\\\\pid\\3001\\nick\\B\\sig\\00\\final\\"));
  WriteSeed(frames, "opened-ack", Side(1, "\\aack\\\\final\\" + Frame(1, "hi")));
  WriteSeed(frames, "opened-nack", Side(1, "\\anack\\\\final\\"));
  const std::filesystem::path transfers = root / "presencetransfers";
  const std::string key = "1 2 3";
  const std::string offer = Frame(200,
                                  "\\version\\1\\num\\3\\name0\\a/b.txt\\size0\\5\\mtime0\\1\\name1\\dir/\\size1\\0"
                                  "\\mtime1\\1\\name2\\c\\size2\\2\\mtime2\\1\\msg\\files",
                                  key);
  // File 0 gets a beginning, data and an end. Its digest is the MD5 of the five bytes sent, so new
  // data needs a new size and digest.
  WriteSeed(transfers, "whole",
            Text(offer + Frame(206, "\\rate\\100", key) + Frame(202, "\\file\\0\\size\\5\\mtime\\2", key) +
                 Frame(204, "hello", key) + Frame(203, "\\file\\0\\md5\\5d41402abc4b2a76b9719d911017c592", key) +
                 Frame(203, "\\file\\1", key) + Frame(205, "\\file\\2\\reason\\2", key)));
  // Data stops after 3 of the 5 announced bytes, so the messages after it meet a half-received
  // file.
  WriteSeed(transfers, "cancel",
            Text(offer + Frame(202, "\\file\\0\\size\\5\\mtime\\2", key) + Frame(204, "hel", key) +
                 Frame(205, "\\file\\2\\reason\\0", key) + Frame(207, "", key) + Frame(208, "", key)));
  return 0;
}
