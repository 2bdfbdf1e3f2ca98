/*
 * Checks the string class from construction and formatting through editing, searching and
 * comparing to its stored byte form. Two kinds of string run through the same operations: owned
 * ones, which grow on demand up to 4096 units, and fixed ones, which keep their inline capacity
 * and cut what does not fit. The helpers turn a string into text or bytes and build stored records
 * by hand, so that both readers, one working on a stream and one on a raw buffer, can be given the
 * same good and damaged input.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_String.h"

namespace {

// Takes the length from the string instead of stopping at the first 0 unit, so text with an
// embedded zero compares in full.
std::u16string Text(const Z_String& s) { return std::u16string(s.GetWide(), static_cast<size_t>(s.GetLength())); }

std::vector<uint8_t> Saved(const Z_String& s) {
  Z_ByteWriter w;
  EXPECT_TRUE(s.Save(w));
  return w.Bytes();
}

// A stored string record built by hand: flag, count, then raw payload bytes.
std::vector<uint8_t> Record(uint8_t flag, uint32_t count, const std::vector<uint8_t>& payload) {
  Z_ByteWriter w;
  w.WriteU8(flag);
  w.WriteU32(count);
  w.WriteBytes(payload.data(), payload.size());
  return w.Bytes();
}

// Adds no terminator of its own; a caller that wants one puts a 0 unit into the text.
std::vector<uint8_t> Utf16Payload(const std::u16string& text) {
  Z_ByteWriter w;
  w.WriteChar16(text.data(), text.size());
  return w.Bytes();
}

}  // namespace

TEST(String, ConstructionForms) {
  EXPECT_EQ(Z_String().GetCapacity(), 64);
  EXPECT_TRUE(Z_String().OwnsBuffer());
  EXPECT_EQ(Text(Z_String(u'Q')), u"Q");
  EXPECT_EQ(Text(Z_String(int32_t{-42})), u"-42");
  EXPECT_EQ(Text(Z_String(INT_MIN)), u"-2147483648");
  EXPECT_EQ(Text(Z_String(uint32_t{4294967295u})), u"4294967295");
  EXPECT_EQ(Text(Z_String("Unit %d of %s", 3, "Alpha")), u"Unit 3 of Alpha");
  EXPECT_EQ(Text(Z_String(u"%02d:%02d", 7, 5)), u"07:05");
  // Narrow input is decoded as UTF-8: the two bytes C3 A9 become one unit.
  EXPECT_EQ(Text(Z_String("caf\xC3\xA9")), u"café");

  Z_String s("x");
  // Assigning the zero character empties the string; it does not store a character of length one.
  s = u'\0';
  EXPECT_TRUE(s.IsEmpty());
  s = u'k';
  EXPECT_EQ(Text(s), u"k");
  Z_FixedString<1> one('\xE9');  // a narrow character is sign-extended
  EXPECT_EQ(one.GetWide()[0], char16_t{0xFFE9});
}

// Text from data is never used as a format: a lone C string, assignment and
// the append forms keep '%' as it stands.
TEST(String, DataIsNeverAFormat) {
  // The %n matters most here: read as a format, it would write through an argument that was not
  // passed.
  const char* fromFile = "map_%s_%n%d.qvx";
  Z_String a(fromFile);
  EXPECT_EQ(Text(a), u"map_%s_%n%d.qvx");
  Z_String b;
  b = fromFile;
  EXPECT_TRUE(a.Equals(b));
  Z_FixedString<260> path(u"%s\\x");
  path.AppendNarrow(fromFile);
  path.AppendWide(u"%d");
  EXPECT_EQ(Text(path), u"%s\\xmap_%s_%n%d.qvx%d");
  // Text passed as an argument is copied once and its own percent signs are not expanded again.
  EXPECT_EQ(Text(Z_String("%s", fromFile)), u"map_%s_%n%d.qvx");
}

TEST(String, GrowsToExactlyTheSizeNeededUpTo4096) {
  Z_String s;
  s = std::u16string(100, u'a').c_str();
  EXPECT_EQ(s.GetCapacity(), 100);
  // Growth adds no slack: one unit more than 100 gives a capacity of 101, so repeated appends can
  // reallocate each time.
  s.AppendChar(u'b');
  EXPECT_EQ(s.GetCapacity(), 101);
  EXPECT_EQ(s.GetLength(), 101);

  // Formatting 5000 characters gives 4096 of them.
  Z_String f;
  // The number is padded on the left with 4999 spaces, so the digit 1 falls beyond the cut and the
  // last unit kept is a space.
  f.Format("%5000d", 1);
  EXPECT_EQ(f.GetLength(), 4096);
  EXPECT_EQ(f.GetCapacity(), 4096);
  EXPECT_EQ(f.GetWide()[4095], u' ');
  EXPECT_EQ(f.GetWide()[4096], u'\0');

  // Reserve past the limit is refused and changes nothing.
  Z_String r("abc");
  EXPECT_FALSE(r.Reserve(4097));
  EXPECT_EQ(r.GetCapacity(), 64);
  EXPECT_EQ(Text(r), u"abc");
  EXPECT_TRUE(r.Reserve(10));  // never shrinks
  EXPECT_EQ(r.GetCapacity(), 64);

  // An operation needing more than 4096 is refused growth and cut at the
  // capacity the string has.
  Z_String big;
  big = std::u16string(3000, u'x').c_str();
  // The result would need 3000 + 2000 = 5000 units. Growth is refused as a whole, not stopped at
  // 4096, so the capacity stays 3000 and no y fits.
  big.Append(Z_String(std::u16string(2000, u'y').c_str()));
  EXPECT_EQ(big.GetCapacity(), 3000);
  EXPECT_EQ(big.GetLength(), 3000);
}

TEST(String, FixedStringsNeverGrowAndCut) {
  Z_FixedString<7> s("abc");
  s.Append(Z_String("0123456789"));
  EXPECT_EQ(Text(s), u"abc0123");
  EXPECT_EQ(s.GetLength(), 7);
  EXPECT_EQ(s.GetCapacity(), 7);
  EXPECT_FALSE(s.Reserve(8));

  // The full text label-12345 has 11 characters and the first 7 are kept.
  Z_FixedString<7> f("%s-%d", "label", 12345);
  EXPECT_EQ(Text(f), u"label-1");
  Z_FixedString<7> copy(f);
  EXPECT_NE(copy.GetWide(), f.GetWide());  // its own inline buffer
  EXPECT_TRUE(copy.Equals(f));
  Z_FixedString<7> assigned;
  assigned = f;
  EXPECT_TRUE(assigned.Equals(f));
  // Appending to a full fixed string leaves its length as it was.
  assigned.AppendChar(u'!');
  EXPECT_EQ(assigned.GetLength(), 7);

  // Integers need room for 33 characters; a smaller fixed string comes out empty.
  Z_FixedString<31> small("x");
  small.SetInt(5);
  EXPECT_TRUE(small.IsEmpty());
  Z_FixedString<63> wide("x");
  wide.SetInt(-5);
  EXPECT_EQ(Text(wide), u"-5");
}

TEST(String, InsertDeleteAndRanges) {
  struct Case { const char16_t* text; int32_t index; std::u16string expected; };
  const Case inserts[] = {
      {u"abc", 4, u"abc"},      // past the end: nothing
      {u"abc", 3, u"abcXY"},    // at the end: appends
      {u"abc", 0, u"XYabc"},
      {u"abc", 1, u"aXYbc"},
      {u"", 0, u"XY"},
  };
  for (const Case& c : inserts) {
    Z_String s(c.text);
    s.Insert(Z_String(u"XY"), c.index);
    EXPECT_EQ(Text(s), c.expected) << c.index;
  }
  // Fixed capacity: the tail is cut, or lost when the insertion fills the room.
  Z_FixedString<5> f(u"abcd");
  // The full result aXYbcd has six units, so the last one is dropped to fit five.
  f.Insert(Z_String(u"XY"), 1);
  EXPECT_EQ(Text(f), u"aXYbc");
  Z_FixedString<5> g(u"abcd");
  // Only three units are free from index 2, so the inserted text itself is cut to WXY and the old
  // tail cd disappears.
  g.Insert(Z_String(u"WXYZ"), 2);
  EXPECT_EQ(Text(g), u"abWXY");
  Z_String self(u"ab");
  // Source and destination are the same object, so the text to insert must survive the shifting of
  // the tail: a, then ab, then b.
  self.Insert(self, 1);
  EXPECT_EQ(Text(self), u"aabb");

  // The same pair means different things: KeepRange takes a first and a last index, both included,
  // while Substring and Delete take a start and a count. With 1 and 3, KeepRange keeps indexes 1
  // to 3 and Delete removes three units from index 1.
  struct Range { int32_t a, b; std::u16string keep, sub, del; };
  const Range ranges[] = {
      {2, 1, u"", u"c", u"abdef"},        // KeepRange(2, 1) empties
      {0, 6, u"", u"abcdef", u""},
      {1, 3, u"bcd", u"bcd", u"aef"},
      {4, 9, u"", u"ef", u"abcd"},
      {6, 1, u"", u"abcdef", u"abcdef"},  // start at length: Substring and Delete do nothing
  };
  for (const Range& r : ranges) {
    Z_String k(u"abcdef"), s(u"abcdef"), d(u"abcdef");
    // KeepRange returns the new length. It empties the string when the last index lies beyond the
    // text, as 9 does here, whereas Substring and Delete shorten a count that is too large.
    EXPECT_EQ(k.KeepRange(r.a, r.b), static_cast<int32_t>(r.keep.size()));
    EXPECT_EQ(Text(k), r.keep) << r.a << "," << r.b;
    s.Substring(r.a, r.b);
    EXPECT_EQ(Text(s), r.sub) << r.a << "," << r.b;
    d.Delete(r.a, r.b);
    EXPECT_EQ(Text(d), r.del) << r.a << "," << r.b;
  }
}

TEST(String, Searches) {
  // The positions to count from: backslashes at 4 and 7, a capital T at 5, 13 and 15, a small t at
  // 2, and a length of 16.
  const Z_String s(u"Path\\To\\file.TXT");
  // A start of -1 selects the whole text in either direction, from the front for forward and from
  // the end for reverse; -2 is out of range and finds nothing.
  struct Case { int32_t forward, reverse; char16_t ch; int32_t start; bool cs; };
  const Case chars[] = {
      {4, 7, u'\\', -1, true},
      {7, 4, u'\\', 5, true},
      {-1, -1, u'\\', 16, true},  // start at or past the length
      {-1, -1, u'\\', -2, true},
      {2, 2, u't', -1, true},
      {2, 15, u't', -1, false},
      {5, -1, u'T', 3, true},
  };
  for (const Case& c : chars) {
    EXPECT_EQ(s.FindChar(c.ch, c.start, c.cs), c.forward) << int(c.ch) << " " << c.start;
    EXPECT_EQ(s.FindCharReverse(c.ch, c.start, c.cs), c.reverse) << int(c.ch) << " " << c.start;
  }
  EXPECT_EQ(s.Find(Z_String(u"txt"), -1, false), 13);
  EXPECT_EQ(s.Find(Z_String(u"txt"), -1, true), -1);
  EXPECT_EQ(s.Find(Z_String(u"\\"), 5), 7);
  // An empty pattern is reported as not found, not as a match at 0.
  EXPECT_EQ(s.Find(Z_String(u"")), -1);
  EXPECT_EQ(s.Find(Z_String(u"Path\\To\\file.TXT!")), -1);
  EXPECT_EQ(s.Find(Z_String(u"TXTX")), -1);  // would run past the end
  EXPECT_EQ(s.FindReverse(Z_String(u"\\"), -1), 7);
  // Searching backwards from 6 skips the backslash at 7 and reaches the one at 4.
  EXPECT_EQ(s.FindReverse(Z_String(u"\\"), 6), 4);
  EXPECT_EQ(s.FindReverse(Z_String(u"PATH"), -1, false), 0);
  EXPECT_EQ(s.FindReverse(Z_String(u"PATH"), -1, true), -1);
}

TEST(String, CompareFoldsOnlyAtoZ) {
  EXPECT_EQ(Z_String(u"ABC").Compare(Z_String(u"abc"), false), 0);
  EXPECT_NE(Z_String(u"ABC").Compare(Z_String(u"abc"), true), 0);
  // Z folds to z (0x7A), so the underscore (0x5F) sorts before it; unfolded, after Z (0x5A).
  EXPECT_LT(Z_String(u"_").Compare(Z_String(u"Z"), false), 0);
  EXPECT_GT(Z_String(u"_").Compare(Z_String(u"Z"), true), 0);
  // When one text is a prefix of the other, the shorter sorts first.
  EXPECT_LT(Z_String(u"ab").Compare(Z_String(u"abc"), true), 0);
  EXPECT_NE(Z_String(u"\u00C9").Compare(Z_String(u"\u00E9"), false), 0);  // no locale folding
  EXPECT_TRUE(WideStringsMatch(u"abc", u"ABCdef", false));  // a common-prefix test
  EXPECT_FALSE(WideStringsMatch(u"abd", u"abc", true));
  char16_t lower[] = u"MiXed_Z";
  LowercaseWide(lower);
  EXPECT_EQ(std::u16string(lower), u"mixed_z");
}

TEST(String, CopyWide) {
  char16_t dst[4] = {u'x', u'x', u'x', u'x'};
  // Three characters and the terminator fill the four units exactly.
  EXPECT_TRUE(CopyWide(dst, 4, u"abc"));
  EXPECT_EQ(std::u16string(dst), u"abc");
  // One character too many gives false, but the destination still holds a terminated string.
  EXPECT_FALSE(CopyWide(dst, 4, u"abcd"));
  EXPECT_EQ(std::u16string(dst), u"abc");
  EXPECT_FALSE(CopyWide(dst, 0, u"a"));
  EXPECT_FALSE(CopyWide(nullptr, 4, u"a"));
}

TEST(String, ReplaceAndTrim) {
  struct Case { const char16_t* text; const char16_t* find; const char16_t* with; bool cs; int32_t n; std::u16string result; };
  const Case cases[] = {
      {u"a.b.c", u".", u"\\", true, 2, u"a\\b\\c"},
      {u"aXbxc", u"x", u"--", false, 2, u"a--b--c"},
      {u"aXbxc", u"x", u"--", true, 1, u"aXb--c"},
      {u"a", u"a", u"aa", true, 1, u"aa"},  // the inserted text is not searched again
      {u"aaa", u"a", u"", true, 3, u""},
      {u"abc", u"abc", u"abc", true, 0, u"abc"},
      {u"ab", u"abc", u"x", true, 0, u"ab"},
      {u"", u"a", u"b", true, 0, u""},
  };
  // The returned number counts replacements made. Replacing abc with itself changes nothing and
  // counts as 0, and a pattern longer than the text is simply not found.
  for (const Case& c : cases) {
    Z_String s(c.text);
    EXPECT_EQ(s.Replace(Z_String(c.find), Z_String(c.with), c.cs), c.n) << int(&c - cases);
    EXPECT_EQ(Text(s), c.result) << int(&c - cases);
  }
  Z_String r(u"aAbA");
  EXPECT_EQ(r.ReplaceChar(u'a', u'x', false), 3);
  EXPECT_EQ(Text(r), u"xxbx");
  // Replacing a character with itself returns 0 although the text holds three of them.
  EXPECT_EQ(r.ReplaceChar(u'x', u'x'), 0);

  Z_String t(u" \t name \r\n");
  t.TrimWhitespace();
  EXPECT_EQ(Text(t), u"name");
  Z_String u(u"--x--");
  u.TrimLeft(u"-");
  EXPECT_EQ(Text(u), u"x--");
  u.TrimRight(u"-");
  EXPECT_EQ(Text(u), u"x");
  Z_String all(u"----");
  all.Trim(u"-");
  EXPECT_TRUE(all.IsEmpty());
  Z_String low(u"ABC_def");
  low.ToLower();
  EXPECT_EQ(Text(low), u"abc_def");
}

TEST(String, NarrowCopyIsUtf8AndFollowsChanges) {
  Z_String s(u"caf\u00e9 \u20ac \U0001F600");
  // The last character is a surrogate pair in the wide text and must come out as a single
  // four-byte sequence.
  EXPECT_STREQ(s.GetNarrow(), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  // The narrow form has already been requested once, so a copy kept from that call would now be
  // out of date.
  s.Append(Z_String(u"!"));
  EXPECT_STREQ(s.GetNarrow(), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!");
  // A full fixed string of three-byte characters still fits its narrow copy.
  Z_FixedString<4> f(u"\u20ac\u20ac\u20ac\u20ac");
  EXPECT_EQ(std::string(f.GetNarrow()).size(), 12u);
  // A surrogate without its partner has no UTF-8 form and is written as the replacement character,
  // EF BF BD.
  const char16_t lone[] = {u'a', char16_t{0xD800}, u'b', 0};
  // The literal is split so that the letter b is not read as another hex digit of the escape
  // before it.
  EXPECT_STREQ(Z_String(lone).GetNarrow(), "a\xEF\xBF\xBD" "b");
}

TEST(String, StoredFormIsByteExact) {
  // The empty string is stored as a flag and a zero count, five bytes with no terminator.
  EXPECT_EQ(Saved(Z_String()), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
  // The count includes the terminator: two characters give 3, stored low byte first, then three
  // 16-bit units, 11 bytes in all.
  const std::vector<uint8_t> ab = {0, 3, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0};
  EXPECT_EQ(Saved(Z_String(u"ab")), ab);

  uint8_t buffer[16];
  uint64_t written = 99;
  // Ten bytes are one too few for the record, and the written size must be set back to 0 on
  // refusal.
  EXPECT_FALSE(Z_String(u"ab").WriteToBuffer(buffer, 10, written));
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(Z_String(u"ab").WriteToBuffer(buffer, sizeof buffer, written));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + written), ab);

  // Round trips through both readers, the empty string included.
  for (const char16_t* text : {u"", u"x", u"Player \u00e9\u20ac"}) {
    const std::vector<uint8_t> bytes = Saved(Z_String(text));
    Z_String a("old"), b("old");
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(a.Load(in));
    EXPECT_TRUE(in.AtEnd());
    uint64_t consumed = 0;
    ASSERT_TRUE(b.ReadFromBuffer(bytes.data(), bytes.size(), consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(Text(a), std::u16string(text));
    EXPECT_EQ(Text(b), std::u16string(text));
  }
}

TEST(String, LoadGrowsOwnedStringsAndRefusesLongTextInFixedOnes) {
  const std::vector<uint8_t> forty = Saved(Z_String(std::u16string(40, u'n').c_str()));
  Z_FixedString<31> fixed(u"keep");
  Z_ByteReader in(forty.data(), forty.size());
  // Loading does not cut as appending does: 40 characters for a capacity of 31 are refused and the
  // old text stays.
  EXPECT_FALSE(fixed.Load(in));
  EXPECT_EQ(Text(fixed), u"keep");
  uint64_t consumed = 0;
  EXPECT_FALSE(fixed.ReadFromBuffer(forty.data(), forty.size(), consumed));
  // A refusal after the header reports the header's size, one flag byte plus four count bytes.
  EXPECT_EQ(consumed, 5u);
  EXPECT_EQ(Text(fixed), u"keep");

  // An owned string grows to exactly the stored length.
  const std::vector<uint8_t> hundred = Saved(Z_String(std::u16string(100, u'h').c_str()));
  Z_String owned(u"old");
  Z_ByteReader again(hundred.data(), hundred.size());
  ASSERT_TRUE(owned.Load(again));
  EXPECT_EQ(owned.GetCapacity(), 100);
  EXPECT_EQ(owned.GetLength(), 100);
}

// Narrow stored text (flag 1) is UTF-8; up to 4096 characters load whatever
// the count, with no scratch area to overflow.
TEST(String, NarrowStoredText) {
  std::vector<uint8_t> text(4096, 'a');
  text.push_back(0);
  const std::vector<uint8_t> longest = Record(1, 4097, text);
  Z_String s;
  Z_ByteReader in(longest.data(), longest.size());
  ASSERT_TRUE(s.Load(in));
  EXPECT_EQ(s.GetLength(), 4096);
  EXPECT_EQ(s.GetWide()[4096], u'\0');

  // For narrow records the count is in bytes, not characters: six bytes with the terminator give
  // four characters, and 5 + 6 = 11 are consumed.
  const std::vector<uint8_t> utf8 = Record(1, 6, {'h', 0xC3, 0xA9, 'l', 'o', 0});
  uint64_t consumed = 0;
  ASSERT_TRUE(s.ReadFromBuffer(utf8.data(), utf8.size(), consumed));
  EXPECT_EQ(consumed, 11u);
  EXPECT_EQ(Text(s), u"hélo");

  text.push_back(0);
  // Leaving out the terminator, the count now claims 4097 bytes of text, one over the limit.
  const std::vector<uint8_t> tooLong = Record(1, 4098, text);
  Z_ByteReader in2(tooLong.data(), tooLong.size());
  EXPECT_FALSE(s.Load(in2));
}

// Malformed records are refused without reading past the bytes given; the
// string keeps its text. Run under the sanitizers.
TEST(String, MalformedStoredStringsAreRefused) {
  struct Case { const char* what; std::vector<uint8_t> bytes; uint64_t consumed; };
  const Case cases[] = {
      {"short header", {0, 3, 0}, 0},
      {"count past the end", Record(0, 3, Utf16Payload(u"ab")), 5},
      {"huge count", Record(0, 0xFFFFFFFFu, {}), 5},
      {"huge narrow count", Record(1, 0xFFFFFFFFu, {'a', 0}), 5},
      {"no terminator", Record(0, 3, Utf16Payload(u"abc")), 5},
      {"narrow without terminator", Record(1, 3, {'a', 'b', 'c'}), 5},
      {"unknown flag", Record(2, 3, Utf16Payload(std::u16string(u"ab\0", 3))), 5},
      {"over 4096 units", Record(0, 4098, Utf16Payload(std::u16string(4097, u'w') + u'\0')), 5},
  };
  for (const Case& c : cases) {
    // Copy into an exactly sized heap block so any overrun is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() ? c.bytes.size() : 1]);
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    Z_String s("before");
    Z_ByteReader in(exact.get(), c.bytes.size());
    EXPECT_FALSE(s.Load(in)) << c.what;
    // A refused record also leaves the reader in its failed state, so the caller can notice the
    // error there.
    EXPECT_FALSE(in.Ok()) << c.what;
    EXPECT_EQ(Text(s), u"before") << c.what;
    // Starts at a value that no case expects, so a reader that fails without setting it is
    // noticed.
    uint64_t consumed = 99;
    EXPECT_FALSE(s.ReadFromBuffer(exact.get(), c.bytes.size(), consumed)) << c.what;
    EXPECT_EQ(consumed, c.consumed) << c.what;
    EXPECT_EQ(Text(s), u"before") << c.what;
  }
  // A 0 unit inside the text is kept: the length is the count's, through both readers.
  const std::u16string withZero(u"a\0b\0", 4);
  // The count of 4 covers a, 0, b and the terminator, which gives a length of 3.
  const std::vector<uint8_t> inner = Record(0, 4, Utf16Payload(withZero));
  Z_String s, t;
  uint64_t consumed = 0;
  ASSERT_TRUE(s.ReadFromBuffer(inner.data(), inner.size(), consumed));
  EXPECT_EQ(consumed, inner.size());
  Z_ByteReader in(inner.data(), inner.size());
  ASSERT_TRUE(t.Load(in));
  for (const Z_String* read : {&s, &t}) {
    EXPECT_EQ(read->GetLength(), 3);
    EXPECT_EQ(std::u16string(read->GetWide(), 3), withZero.substr(0, 3));
  }
  EXPECT_EQ(Saved(s), inner);
}

TEST(String, FormattingScratchIsPerThread) {
  // Each thread formats with its own seed, so a shared scratch buffer could let one thread's text
  // turn up in the other's string. The result goes into a flag that is checked after the threads
  // end.
  auto work = [](int seed, bool& ok) {
    ok = true;
    for (int i = 0; i < 2000; ++i) {
      Z_String s("%d-%s-%d", seed, "worker", i);
      Z_String expected;
      // Built without the string's own formatting, so the comparison does not depend on the code
      // being checked.
      expected = (std::to_string(seed) + "-worker-" + std::to_string(i)).c_str();
      ok = ok && s.Equals(expected);
    }
  };
  bool a = false, b = false;
  std::thread t1(work, 1, std::ref(a)), t2(work, 2, std::ref(b));
  // Both joins must come before the flags are read, since the threads write to these locals by
  // reference.
  t1.join();
  t2.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}
