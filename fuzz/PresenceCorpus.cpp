// fuzz-presence-corpus <folder>: writes seed files for the presence client's
// fuzz targets into folder/<target>: connection-manager messages behind their
// mode byte and search replies (presencemessages), and "gp.info" files
// (presenceinfocache).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"

namespace {
// Writes hand-made seeds for two targets. Message seeds go through Mode, whose first byte tells
// the target which state to put the client in before it reads the rest: 0 awaiting the challenge,
// 1 awaiting the login reply, 2 logged in, 3 a search reply. Cache seeds go through Text, as that
// target reads its whole input as the file.
std::vector<uint8_t> Mode(uint8_t mode, const std::string& s) {
  std::vector<uint8_t> out{mode};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-presence-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path messages = std::filesystem::path(argv[1]) / "presencemessages";
  WriteSeed(messages, "challenge", Mode(0, "\\lc\\1\\challenge\\ABCDEFGHIJ\\id\\1\\final\\\\ka\\\\final\\"));
  WriteSeed(messages, "login-reply",
            Mode(1, "\\lc\\2\\sesskey\\77\\proof\\0123456789abcdef0123456789abcdef\\userid\\1\\profileid\\2"
                    "\\id\\1\\final\\"));
  // The target has a cached record and marks its ids as sent, which is what lets error 262 lead to
  // a second login attempt.
  WriteSeed(messages, "retry", Mode(1, "\\error\\\\err\\262\\errmsg\\stale\\id\\1\\final\\"));
  WriteSeed(messages, "profile-513", Mode(1, "\\error\\\\err\\513\\fatal\\\\errmsg\\x\\pid\\9\\id\\1\\final\\"));
  // Ids 2 and 3 are those of the two profile requests the target makes in mode 2, for the same
  // profiles 3003 and 3004; other ids would answer neither.
  WriteSeed(messages, "profile-info",
            Mode(2, "\\pi\\\\profileid\\3003\\nick\\N\\email\\e@x\\birthday\\487196624\\sex\\1\\sig\\abc\\id\\2"
                    "\\final\\\\pi\\\\profileid\\3004\\birthday\\-1\\sig\\s\\id\\3\\final\\"));
  WriteSeed(messages, "server-error", Mode(2, "\\error\\\\err\\1\\errmsg\\no\\final\\\\bm\\1\\f\\2\\msg\\hi\\final\\"));
  WriteSeed(messages, "nicks", Mode(3, "\\nr\\2\\nick\\Hero\\nick\\Sidekick\\ndone\\\\final\\"));
  WriteSeed(messages, "nicks-error", Mode(3, "\\error\\\\err\\551\\fatal\\\\errmsg\\bad\\final\\"));
  const std::filesystem::path cache = std::filesystem::path(argv[1]) / "presenceinfocache";
  WriteSeed(cache, "full",
            Text("2\n[2001]\nuserid=1001\nvalid=1\nnick=Hero\nemail=player@example.com\nfirstname=A\nlastname=B\n"
                 "homepage=h\nicquin=-1\nzipcode=1\ncountrycode=GB\nbirthday=6\nbirthmonth=6\nbirthyear=2079\n"
                 "sex=Female\npublicmask=-1\naimname=a\npic=0\noccupationid=0\nindustryid=0\nincomeid=0\n"
                 "marriedid=0\nchildcount=0\ninterests1=0\nownership1=0\nconntypeid=0\n\n[2002]\nuserid=5\n\n"));
  // Odd input on purpose: a CRLF line end, ids 0 and -1 where the target accepts only positive
  // ones in the table, an unclosed header and a line without a key.
  WriteSeed(cache, "odd", Text("2\r\n[0]\nuserid=1\n[33\n[-1]\n=x\n[65]\nsex=m\nvalid=7\n"));
  return 0;
}
