/*
 * Keeps the profiles a connection knows in c->profiles, a table of small arrays keyed by profile
 * id, and fills them from two sources: replies of the presence service and the text of the info
 * cache. A request queues a message under an operation id; the reply handler looks that operation
 * up, checks the reply and stores the information. The cache reader and writer share one text
 * format, so a key written by one has to be known to the other. Adding or removing a record may
 * move its neighbours, so records are looked up again by id instead of being held by pointer.
 */
#include "online/PresenceProfiles.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "online/PresenceConnection.h"
#include "online/PresencePeer.h"
#include "platform/BaseFolder.h"
#include "platform/DiskFile.h"

using namespace presence_detail;

namespace {

// The cast to unsigned keeps the index in range for a negative id too: -1 becomes 4294967295,
// which falls in bucket 31.
std::vector<PresenceProfile>& BucketOf(PresenceConnection* c, int32_t profileId) {
  return c->profiles.buckets[uint32_t(profileId) % PresenceProfileTable::kBuckets];
}

// The fallback stands in for text that doesn't parse, so the caller picks what a broken number
// means, such as -1 for icq and 0 for picture.
int32_t IntOr(const std::string& text, int32_t fallback) {
  int32_t v = 0;
  return PresenceParseInt(text, v) ? v : fallback;
}

// A decimal number with an optional fraction; 0 for anything else.
float FloatOr0(const std::string& text) {
  if (text.empty() || text.size() > 32) return 0;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // A character left at end means trailing text, so "1.5x" gives 0. The test v != v holds for a
  // NaN alone, which strtof accepts as the word "nan".
  if (!end || *end || v != v) return 0;
  return v;
}

// A text the cache writes as one line: cut at its first line end.
std::string OneLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// The first letter alone decides, in either case, so the writer's "Male" and "Female" are
// recognised, and its "Pat" becomes kNotStated, as does an empty value.
int32_t SexFromCache(const std::string& value) {
  if (!value.empty() && (value[0] == 'M' || value[0] == 'm')) return PresenceProfileInfo::kMale;
  if (!value.empty() && (value[0] == 'F' || value[0] == 'f')) return PresenceProfileInfo::kFemale;
  return PresenceProfileInfo::kNotStated;
}

// One cache key into the information; false for a key the format lacks.
bool SetCacheField(PresenceProfileInfo& info, const std::string& key, const std::string& value, int32_t& valid,
                   int32_t& userId) {
  // Pairs a cache key with the member it fills and the longest text kept there; a longer value is
  // cut, not refused.
  struct Text {
    const char* key;
    std::string PresenceProfileInfo::*field;
    size_t length;
  };
  static const Text kTexts[] = {
      {"nick", &PresenceProfileInfo::nick, 30},         {"email", &PresenceProfileInfo::email, 50},
      {"firstname", &PresenceProfileInfo::firstName, 30}, {"lastname", &PresenceProfileInfo::lastName, 30},
      {"homepage", &PresenceProfileInfo::homePage, 75},  {"zipcode", &PresenceProfileInfo::zipCode, 10},
      {"countrycode", &PresenceProfileInfo::countryCode, 2}, {"aimname", &PresenceProfileInfo::aimName, 50},
  };
  struct Number {
    const char* key;
    int32_t PresenceProfileInfo::*field;
  };
  static const Number kNumbers[] = {
      {"icquin", &PresenceProfileInfo::icq},           {"birthday", &PresenceProfileInfo::birthDay},
      {"birthmonth", &PresenceProfileInfo::birthMonth}, {"birthyear", &PresenceProfileInfo::birthYear},
      {"publicmask", &PresenceProfileInfo::publicMask}, {"pic", &PresenceProfileInfo::picture},
      {"occupationid", &PresenceProfileInfo::occupation}, {"industryid", &PresenceProfileInfo::industry},
      {"incomeid", &PresenceProfileInfo::income},       {"marriedid", &PresenceProfileInfo::maritalStatus},
      {"childcount", &PresenceProfileInfo::childCount}, {"interests1", &PresenceProfileInfo::interests1},
      {"ownership1", &PresenceProfileInfo::ownership1}, {"conntypeid", &PresenceProfileInfo::connectionType},
  };
  // The user id and the valid mark belong to the record, not to its information, so they go to the
  // caller's variables. The comma expression assigns and then yields true.
  if (key == "userid") return (userId = IntOr(value, 0)), true;
  if (key == "valid") return (valid = IntOr(value, 0)), true;
  if (key == "sex") return (info.sex = SexFromCache(value)), true;
  for (const Text& t : kTexts)
    if (key == t.key) return (info.*t.field = value.substr(0, t.length)), true;
  // A number that doesn't parse leaves the field at its present value, so a broken icquin in a
  // fresh info stays -1.
  for (const Number& n : kNumbers)
    if (key == n.key) return (info.*n.field = IntOr(value, info.*n.field)), true;
  return false;
}

// Creates the record even for a section without information, so that its user id is kept. With
// valid at 0 the section's other fields are dropped, and information already in the record stays.
void StoreCacheSection(PresenceConnection* c, int32_t profileId, int32_t userId, int32_t valid,
                       const PresenceProfileInfo& info) {
  if (PresenceGetProfile(c, profileId) == nullptr) return;
  // Found again by id: a new record may have moved its bucket's others.
  PresenceProfile* p = PresenceFindProfile(c, profileId);
  p->userId = userId;
  if (valid != 0) p->info = std::make_unique<PresenceProfileInfo>(info);
}

}  // namespace

// Searches one bucket only, since the id decides the bucket. The pointer can go stale when a
// record is added to or removed from that bucket.
PresenceProfile* PresenceFindProfile(PresenceConnection* c, int32_t profileId) {
  if (!c) return nullptr;
  for (PresenceProfile& p : BucketOf(c, profileId))
    if (p.profileId == profileId) return &p;
  return nullptr;
}

PresenceProfile* PresenceGetProfile(PresenceConnection* c, int32_t profileId) {
  if (!c || profileId <= 0) return nullptr;
  if (PresenceProfile* p = PresenceFindProfile(c, profileId)) return p;
  std::vector<PresenceProfile>& bucket = BucketOf(c, profileId);
  // Room is asked for 4 at a time instead of leaving the growth to emplace_back: a full bucket of
  // 4 asks for 8. The reserve moves the bucket's records, which is what ends the life of pointers
  // into it.
  if (bucket.size() == bucket.capacity()) bucket.reserve(bucket.capacity() + 4);
  bucket.emplace_back();
  bucket.back().profileId = profileId;
  ++c->profiles.count;
  return &bucket.back();
}

void PresenceRemoveProfile(PresenceConnection* c, int32_t profileId) {
  if (!c) return;
  std::vector<PresenceProfile>& bucket = BucketOf(c, profileId);
  for (size_t i = 0; i < bucket.size(); ++i) {
    if (bucket[i].profileId != profileId) continue;
    // The later records of the bucket move down one place, so a pointer to one of them no longer
    // shows the same record.
    bucket.erase(bucket.begin() + ptrdiff_t(i));
    --c->profiles.count;
    return;
  }
}

void PresenceClearBuddyData(PresenceConnection* c) {
  for (auto& bucket : c->profiles.buckets) {
    // Goes from the last record to the first, because erase shifts the later ones down: those have
    // been visited already, so none is skipped.
    for (size_t i = bucket.size(); i-- > 0;) {
      PresenceProfile& p = bucket[i];
      p.hasBuddyStatus = false;
      p.requestSignature.clear();
      p.requestCount = 0;
      p.peerSignature.clear();
      if (p.IsEmpty()) {
        bucket.erase(bucket.begin() + ptrdiff_t(i));
        --c->profiles.count;
      }
    }
  }
}

void PresenceClearProfiles(PresenceConnection* c) {
  // Swapping with an empty vector gives the bucket's memory back, where clear() would keep its
  // capacity.
  for (auto& bucket : c->profiles.buckets) std::vector<PresenceProfile>().swap(bucket);
  c->profiles.count = 0;
}

// Only appends the request to c->output, so kPresenceOk means queued, not answered. The
// operation's id goes into the message so that the reply can be matched to it in
// PresenceHandleProfileInfo.
int32_t PresenceRequestProfileInfo(PresenceConnection* c, int32_t profileId) {
  if (!c) return kPresenceBadParameter;
  PresenceOperation* op = AddOperation(c, PresenceOperation::kGetInfo, false, nullptr, nullptr);
  op->profileId = profileId;
  std::string m = "\\getprofile\\\\sesskey\\" + std::to_string(c->sessionKey) + "\\profileid\\" +
                  std::to_string(profileId) + "\\id\\" + std::to_string(op->id) + "\\final\\";
  c->output += m;
  return kPresenceOk;
}

// The nick has to match exactly, while the e-mail is compared without regard to case. Records
// without information are passed over, and of several matches the first in bucket order is
// returned, which need not be the one added first.
PresenceProfile* PresenceFindCachedLogin(PresenceConnection* c, const char* nick, const char* email) {
  if (!c || !nick || !email) return nullptr;
  for (auto& bucket : c->profiles.buckets)
    for (PresenceProfile& p : bucket)
      if (p.info && p.info->nick == nick && strcasecmp(p.info->email.c_str(), email) == 0) return &p;
  return nullptr;
}

// Three zeros mean that no birthday is given. A month without a day is accepted, as in 0, 5, 1980,
// but a day without a month is not. Outside the three-zero case the date has to lie between 1900
// and 6 June 2079.
bool PresenceBirthdayValid(int32_t day, int32_t month, int32_t year) {
  if (day == 0 && month == 0 && year == 0) return true;
  if (day < 0 || month < 0 || month > 12) return false;
  if (day > 0 && month == 0) return false;
  if (day > 0) {
    static const int32_t kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is known to be 1 to 12 here, so it can index kDays. 29 February passes for 2000,
    // which is divisible by 400, but not for 1900, which is divisible by 100 and not by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int32_t most = month == 2 && leap ? 29 : kDays[month];
    if (day > most) return false;
  }
  if (year < 1900 || year > 2079) return false;
  if (year == 2079 && (month > 6 || (month == 6 && day > 6))) return false;
  return true;
}

// Once the operation is found, each way out sets its result; a reply to an operation no longer
// listed is ignored. The information is built in a local and stored only after the birthday
// passes, so a refused reply leaves the record as it was.
void PresenceHandleProfileInfo(PresenceConnection* c, int32_t operationId, const std::string& m) {
  PresenceOperation* op = FindOperation(c, operationId);
  if (!op) return;
  if (PresenceHasKey(m, "error")) {
    int32_t code = 0;
    ReportServerError(c, m, code);
    op->result = kPresenceServerError;
    return;
  }
  int32_t profileId = 0;
  // rfind with position 0 tests only the start of the message, without searching the rest for the
  // key.
  if (m.rfind("\\pi\\", 0) != 0 || !PresenceHasKey(m, "profileid") || !PresenceHasKey(m, "sig") ||
      !PresenceParseInt(PresenceValue(m, "profileid", 16), profileId)) {
    ReportError(c, kPresenceNetworkError, kPresenceErrorParse, "Unexpected data was received from the server.", true);
    op->result = kPresenceNetworkError;
    return;
  }
  PresenceProfileInfo info;
  info.nick = PresenceValue(m, "nick", 30);
  info.email = PresenceValue(m, "email", 50);
  info.firstName = PresenceValue(m, "firstname", 30);
  info.lastName = PresenceValue(m, "lastname", 30);
  info.icq = IntOr(PresenceValue(m, "icquin", 16), -1);
  info.homePage = PresenceValue(m, "homepage", 75);
  info.zipCode = PresenceValue(m, "zipcode", 10);
  info.countryCode = PresenceValue(m, "countrycode", 2);
  info.longitude = FloatOr0(PresenceValue(m, "lon", 32));
  info.latitude = FloatOr0(PresenceValue(m, "lat", 32));
  info.place = PresenceValue(m, "loc", 127);
  // Day, month and year come packed in one number: the day in the top 8 bits, the month in the
  // next 8, the year in the low 16. So 251856833, or 0x0F0307C1, is 15 March 1985. It is unsigned
  // so that the shift brings no sign bits down. A value that doesn't parse becomes 0, which counts
  // as no birthday given.
  const uint32_t birthday = uint32_t(IntOr(PresenceValue(m, "birthday", 16), 0));
  info.birthDay = int32_t(birthday >> 24);
  info.birthMonth = int32_t((birthday >> 16) & 0xFF);
  info.birthYear = int32_t(birthday & 0xFFFF);
  // The reply codes the sex as "0" or "1", unlike the words in the cache, so SexFromCache doesn't
  // fit here.
  const std::string sex = PresenceValue(m, "sex", 16);
  info.sex = sex == "0" ? PresenceProfileInfo::kMale : sex == "1" ? PresenceProfileInfo::kFemale
                                                                   : PresenceProfileInfo::kNotStated;
  info.publicMask = IntOr(PresenceValue(m, "pmask", 16), -1);
  info.aimName = PresenceValue(m, "aim", 50);
  info.picture = IntOr(PresenceValue(m, "pic", 16), 0);
  info.occupation = IntOr(PresenceValue(m, "occ", 16), 0);
  info.industry = IntOr(PresenceValue(m, "ind", 16), 0);
  info.income = IntOr(PresenceValue(m, "inc", 16), 0);
  info.maritalStatus = IntOr(PresenceValue(m, "mar", 16), 0);
  info.childCount = IntOr(PresenceValue(m, "chc", 16), 0);
  info.interests1 = IntOr(PresenceValue(m, "i1", 16), 0);
  info.ownership1 = IntOr(PresenceValue(m, "o1", 16), 0);
  info.connectionType = IntOr(PresenceValue(m, "conn", 16), 0);
  if (!PresenceBirthdayValid(info.birthDay, info.birthMonth, info.birthYear)) {
    // The present error code is passed back in, so only the text changes.
    SetError(c, c->errorCode, "Invalid date.");
    op->result = kPresenceBadParameter;
    return;
  }
  // Kept with the info cache on, and for a peer waiting to connect to this buddy.
  if (c->infoCache || PresencePeerAwaitsSignature(c, profileId)) {
    // An id of 0 or less gets no record; the operation then still succeeds, with nothing stored.
    if (PresenceGetProfile(c, profileId)) {
      PresenceProfile* p = PresenceFindProfile(c, profileId);
      p->peerSignature = PresenceValue(m, "sig", 63);
      p->info = std::make_unique<PresenceProfileInfo>(std::move(info));
    }
  }
  op->result = kPresenceOk;
}

// Reads the format line, then sections made of "[id]" and key=value lines. It adds to what the
// table holds: a section for a known id overwrites that record's user id, and its information too
// when valid is set.
void PresenceReadInfoCacheText(PresenceConnection* c, const std::string& text) {
  if (!c) return;
  size_t p = 0;
  // The next line, cut to the longest the format allows (its rest skipped).
  auto nextLine = [&](std::string& line) {
    if (p >= text.size()) return false;
    size_t end = text.find('\n', p);
    if (end == std::string::npos) end = text.size();
    line.assign(text, p, std::min(end - p, kPresenceInfoCacheMaxLine));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // For a last line without a newline this goes past the end of the text, and the first test of
    // the next call then returns false.
    p = end + 1;
    return true;
  };
  std::string line;
  if (!nextLine(line)) return;
  int32_t format = 0;
  // Only the leading digits make up the format number, so text after them doesn't matter. A
  // different number ends the reading before anything is stored.
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (!PresenceParseInt(line.substr(0, digits), format) || format != kPresenceInfoCacheFormat) return;
  int32_t records = 0;
  bool more = nextLine(line);
  while (more && records < kPresenceInfoCacheMaxRecords) {
    if (line.empty() || line[0] != '[') {
      more = nextLine(line);
      continue;
    }
    const size_t close = line.find(']');
    int32_t profileId = 0;
    // The line starts with '[', so close is at least 1 and close - 1 can't wrap around.
    const bool good = close != std::string::npos && PresenceParseInt(line.substr(1, close - 1), profileId) &&
                      profileId > 0;
    PresenceProfileInfo info;
    int32_t valid = 0, userId = 0;
    // A section ends at the first line that has no '=' or nothing before it. That line is kept for
    // the outer loop, so a "[34]" right after the fields of "[12]" opens the next section instead
    // of being lost.
    for (more = nextLine(line); more; more = nextLine(line)) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos || equals == 0) break;
      // The result is ignored on purpose of the format: an unknown key is passed over and the rest
      // of the section is still read.
      SetCacheField(info, line.substr(0, equals), line.substr(equals + 1), valid, userId);
    }
    // The fields under a bad id were read only to get past them; they are dropped here and don't
    // count towards the record limit.
    if (good) {
      StoreCacheSection(c, profileId, userId, valid, info);
      ++records;
    }
  }
}

// The text is read whole before it is parsed, so a file that can't be opened, measured or read
// leaves the table as it is.
void PresenceReadInfoCache(PresenceConnection* c, const std::string& hostPath) {
  platform::DiskFile file;
  uint64_t size = 0;
  if (!file.OpenRead(hostPath) || !file.GetSize(size)) return;
  // Far more than the records the reader keeps ever take: the rest is not read.
  constexpr uint64_t kMaxFile = 16u << 20;
  if (size > kMaxFile) size = kMaxFile;
  std::string text(size_t(size), '\0');
  if (size > 0 && !file.Read(text.data(), size)) return;
  file.Close();
  PresenceReadInfoCacheText(c, text);
}

// Writes a section for each record, even one without information, which then holds just the id and
// a user id other than 0. Longitude, latitude, place and signatures aren't written, so a new
// record read back has the defaults there. Without a connection the text is the format line alone.
std::string PresenceInfoCacheText(PresenceConnection* c) {
  std::string out = std::to_string(kPresenceInfoCacheFormat) + "\n";
  if (!c) return out;
  auto put = [&out](const char* key, const std::string& value) {
    out += key;
    out += '=';
    // A line end inside a value would turn its remainder into a line of its own, which the reader
    // could take for another key or a new section.
    out += OneLine(value);
    out += '\n';
  };
  auto num = [&put](const char* key, int32_t value) { put(key, std::to_string(value)); };
  for (auto& bucket : c->profiles.buckets) {
    for (const PresenceProfile& p : bucket) {
      out += "[" + std::to_string(p.profileId) + "]\n";
      if (p.userId != 0) num("userid", p.userId);
      if (const PresenceProfileInfo* i = p.info.get()) {
        // The reader stores the information only when it meets this key with a number other than
        // 0.
        num("valid", 1);
        put("nick", i->nick);
        put("email", i->email);
        put("firstname", i->firstName);
        put("lastname", i->lastName);
        put("homepage", i->homePage);
        num("icquin", i->icq);
        put("zipcode", i->zipCode);
        put("countrycode", i->countryCode);
        // The key birthday holds the day alone here, unlike the packed number under the same key
        // in the service's reply.
        num("birthday", i->birthDay);
        num("birthmonth", i->birthMonth);
        num("birthyear", i->birthYear);
        put("sex", i->sex == PresenceProfileInfo::kMale     ? "Male"
                   : i->sex == PresenceProfileInfo::kFemale ? "Female"
                                                            : "Pat");
        num("publicmask", i->publicMask);
        put("aimname", i->aimName);
        num("pic", i->picture);
        num("occupationid", i->occupation);
        num("industryid", i->industry);
        num("incomeid", i->income);
        num("marriedid", i->maritalStatus);
        num("childcount", i->childCount);
        num("interests1", i->interests1);
        num("ownership1", i->ownership1);
        num("conntypeid", i->connectionType);
      }
      out += '\n';
    }
  }
  return out;
}

bool PresenceWriteInfoCache(PresenceConnection* c, const std::string& hostPath) {
  const std::string text = PresenceInfoCacheText(c);
  platform::DiskFile file;
  if (!file.Create(hostPath, false)) return false;
  if (!file.Write(text.data(), text.size(), false)) {
    // Gives the new file up, so that a partly written text doesn't take the old one's place.
    file.Abandon();
    return false;
  }
  // Closing can fail as well, so its result is the answer to the caller.
  return file.Close();
}

// The name is joined straight on, so the folder's text has to end with its separator.
std::string PresenceInfoCachePath() { return platform::BaseFolder() + kPresenceInfoCacheName; }
