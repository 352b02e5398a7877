/*
 * Checks reading and writing of INI files in ANSI, UTF-8 and UTF-16. Most tests write a file with
 * exact bytes to a temporary folder, call the platform functions and compare either the value
 * returned or the whole file afterwards. IniSection is held against the plain reads, and a write
 * of several keys against single writes in a row, so each pair has to change together. The writing
 * tests also check that a refused write leaves the file as it was.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/temp_folder.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Writes the byte-order mark FF FE and then each unit low byte first, whatever the byte order of
// the machine: U+4E2D becomes 2D 4E.
std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Shared by many tests, some of which edit it by searching for "port=8080" and "[URL]", so the
// first match of each has to stay where it is. The last line has no line end on purpose: adding a
// section must supply it.
const char kAnsiIni[] =
    "; installed by the setup\r\n"
    "top=outside any section\r\n"
    "[Name]\r\n"
    "Name = \xD6\xD0\xCE\xC4\xB4\xF3\xCC\xFC  \r\n"  // 中文大厅 in GBK
    "[URL]\r\n"
    "Http=\"http://127.0.0.1/login\"\r\n"
    "home='http://127.0.0.1/'\r\n"
    "half=\"open\r\n"
    "empty=\r\n"
    "  spaced key  =\t value with  inner  blanks \t\r\n"
    ";money=commented out\r\n"
    "no equals sign here\r\n"
    "[broken\r\n"
    "key=in broken section\r\n"
    "[ url ]\r\n"
    "home=second section, not used\r\n"
    "money=from the second section\r\n"
    "[Numbers]\r\n"
    "port=8080\r\n"
    "neg= -12abc\r\n"
    "word=abc\r\n"
    "big=4294967297\r\n"
    "[Long]\r\n"
    "text=0123456789";

TEST(IniRead, FollowsThePrivateProfileRules) {
  TempFolder dir;
  fs::path file = dir / "local.ini";
  WriteFile(file, kAnsiIni);
  // Sections of the same name act as one, with the first match winning: "home" comes from [URL],
  // "money" only from the later [ url ]. A header without its bracket still opens a section, and a
  // key above the first header cannot be reached. Quotes are removed only as a pair, so "half"
  // keeps its single one.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {u"Name", u"Name", u"中文大厅"},
      {u"NAME", u"name", u"中文大厅"},
      {u"url", u"HTTP", u"http://127.0.0.1/login"},
      {u"URL", u"home", u"http://127.0.0.1/"},
      {u"URL", u"half", u"\"open"},
      {u"URL", u"empty", u""},
      {u"URL", u"spaced key", u"value with  inner  blanks"},
      {u"URL", u"money", u"from the second section"},
      {u"URL", u";money", u"dflt"},
      {u"URL", u"no equals sign here", u"dflt"},
      {u"broken", u"key", u"in broken section"},
      {u"", u"top", u"dflt"},
      {u"Name", u"missing", u"dflt"},
      {u"Missing", u"Name", u"dflt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ReadIniString(file, c.section, c.key, u"dflt", 256), c.expected)
        << platform::WideToUtf8(c.section) << "/" << platform::WideToUtf8(c.key);
}

TEST(IniRead, CutsToTheRoomIncludingTheTerminator) {
  TempFolder dir;
  fs::path file = dir / "local.ini";
  WriteFile(file, kAnsiIni);
  EXPECT_EQ(platform::ReadIniString(file, u"Long", u"text", u"", 256), u"0123456789");
  EXPECT_EQ(platform::ReadIniString(file, u"Long", u"text", u"", 11), u"0123456789");
  // Room for 5 leaves 4 characters and the terminator.
  EXPECT_EQ(platform::ReadIniString(file, u"Long", u"text", u"", 5), u"0123");
  EXPECT_EQ(platform::ReadIniString(file, u"Long", u"text", u"", 1), u"");
  EXPECT_EQ(platform::ReadIniString(file, u"Long", u"text", u"", 0), u"");
  // The default is cut like a value and, as the next line shows, loses its trailing blanks.
  EXPECT_EQ(platform::ReadIniString(file, u"Long", u"none", u"default  ", 5), u"defa");
  EXPECT_EQ(platform::ReadIniString(file, u"Long", u"none", u"default  ", 256), u"default");

  // A 300-character name comes back as 255 characters.
  WriteFile(file, "[Name]\nName=" + std::string(300, 'N') + "\n");
  EXPECT_EQ(platform::ReadIniString(file, u"Name", u"Name", u"", 256), std::u16string(255, u'N'));
  // Never half of a surrogate pair.
  WriteFile(file, "\xEF\xBB\xBF[A]\nk=ab\xF0\x9F\x98\x80\n");
  // The value is four units long, "ab" and a surrogate pair. Room for 4 leaves three units, which
  // would split the pair, so the pair is dropped whole.
  EXPECT_EQ(platform::ReadIniString(file, u"A", u"k", u"", 4), u"ab");
  EXPECT_EQ(platform::ReadIniString(file, u"A", u"k", u"", 5), u"ab\U0001F600");
}

TEST(IniRead, MissingOrUnreadableFilesGiveTheDefault) {
  TempFolder dir;
  EXPECT_EQ(platform::ReadIniString(dir / "none.ini", u"Name", u"Name", u"d", 256), u"d");
  EXPECT_EQ(platform::ReadIniString(dir.Path(), u"Name", u"Name", u"d", 256), u"d");  // a folder
  EXPECT_EQ(platform::ReadIniInt(dir / "none.ini", u"REG", u"PORT", 0), 0);
  EXPECT_EQ(platform::ReadIniStringA(dir / "none.ini", "A", "B", "x", 10), "x");
}

TEST(IniRead, IntegersTakeTheLeadingNumber) {
  TempFolder dir;
  fs::path file = dir / "update.ini";
  WriteFile(file, kAnsiIni);
  EXPECT_EQ(platform::ReadIniInt(file, u"numbers", u"PORT", 7), 8080);
  // Reading stops at the first character that is not part of the number.
  EXPECT_EQ(platform::ReadIniInt(file, u"Numbers", u"neg", 7), -12);
  // A value that is not a number gives 0 and not the default, which is for a key that is missing
  // or empty.
  EXPECT_EQ(platform::ReadIniInt(file, u"Numbers", u"word", 7), 0);
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
  EXPECT_EQ(platform::ReadIniInt(file, u"Numbers", u"big", 7), 1);  // 32-bit wrap
  EXPECT_EQ(platform::ReadIniInt(file, u"Numbers", u"none", 7), 7);
  EXPECT_EQ(platform::ReadIniInt(file, u"URL", u"empty", 7), 7);
}

TEST(IniRead, Utf16AndUtf8FilesAndTheFileName) {
  TempFolder dir;
  WriteFile(dir / "game.ini", Utf16File(u"[VERSION]\r\nversion = 版本 1.2\r\n[Other]\r\nx=1"));
  EXPECT_EQ(platform::ReadIniString(dir / "game.ini", u"version", u"VERSION", u"", 256), u"版本 1.2");
  EXPECT_EQ(platform::ReadIniString(dir / "GAME.INI", u"Other", u"x", u"", 256), u"1");  // any case
  WriteFile(dir / "u8.ini", "\xEF\xBB\xBF[S]\nk=\xE4\xB8\xAD\n");
  EXPECT_EQ(platform::ReadIniString(dir / "u8.ini", u"S", u"k", u"", 256), u"中");
  // The file is UTF-16, but the A form returns its text in the ANSI code page.
  EXPECT_EQ(platform::ReadIniStringA(dir / "game.ini", "VERSION", "version", "", 256), "\xB0\xE6\xB1\xBE 1.2");
  // Room for 4 leaves three bytes. The second character would need bytes three and four, so only
  // the first is returned.
  EXPECT_EQ(platform::ReadIniStringA(dir / "game.ini", "VERSION", "version", "", 4), "\xB0\xE6");  // whole characters
}

TEST(IniRead, BrokenBytesNeverCrash) {
  TempFolder dir;
  fs::path file = dir / "bad.ini";
  std::string garbage = "[A]\nk=v\n";
  // Every byte value once, among them NUL, both line-end characters, "=" and the brackets.
  for (int i = 0; i < 256; ++i) garbage += static_cast<char>(i);
  const char tail[] =
      "\n[\0]\n=\n==\n[A]\nk2=\xFF"
      "z\x81\n";
  // The text contains a NUL, so its length is taken from the array; a plain conversion from the
  // pointer would stop there.
  garbage += std::string(tail, sizeof tail - 1);
  WriteFile(file, garbage);
  EXPECT_EQ(platform::ReadIniString(file, u"A", u"k", u"", 256), u"v");
  // The key is in the second [A], behind the garbage. 0x81 starts a double-byte character, but the
  // line ends before a second byte, so it is replaced on its own.
  EXPECT_EQ(platform::ReadIniString(file, u"A", u"k2", u"", 256), u"\uFFFDz\uFFFD");
  // The length of 5 includes the literal's terminating NUL, which is the odd byte.
  WriteFile(file, std::string("\xFF\xFE[\0", 5));  // UTF-16 with an odd byte count
  EXPECT_EQ(platform::ReadIniString(file, u"A", u"k", u"d", 256), u"d");
}

// A section read once answers every key as a read of the file would, in
// every encoding, with duplicate and differently cased keys, cut to the room.
TEST(IniSection, AnswersEveryKeyAsAReadOfTheFile) {
  TempFolder dir;
  std::string garbage = "[A]\nk=v\n";
  for (int i = 0; i < 256; ++i) garbage += static_cast<char>(i);
  // The length is given because the literal contains a NUL.
  garbage += std::string("\n[\0]\n=\n==\n[A]\nk2=\xFFz\x81\n", 19);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ansi.ini", kAnsiIni},
      {"utf16.ini", Utf16File(u"[VERSION]\r\nversion = 版本 1.2\r\n[Other]\r\nx=1\r\n[version]\r\nVersion=2")},
      // Keys that differ in case only, a Kelvin sign (folds to "k") and a
      // Deseret capital (outside the basic plane) with its small form.
      {"utf8.ini",
       "\xEF\xBB\xBF[vers]\nKey=1\nkey=2\n\xE2\x84\xAA=kelvin\nk=plain\n"
       "\xF0\x90\x90\x80=deseret\n[VERS]\nlater=3\n"},
      {"garbage.ini", garbage},
  };
  // Every lookup is tried on every file. Many find nothing there, and then both ways of reading
  // must agree on the default too.
  const std::vector<std::pair<std::u16string, std::u16string>> lookups = {
      {u"Name", u"Name"},
      {u"url", u"HTTP"},
      {u"URL", u"half"},
      {u"URL", u"spaced key"},
      {u"URL", u"money"},
      {u" URL", u"home"},
      {u"URL", u";money"},
      {u"", u"top"},
      {u"broken", u"key"},
      {u"Long", u"text"},
      {u"Missing", u"x"},
      {u"version", u"VERSION"},
      {u"Other", u"x"},
      {u"vers", u"KEY"},
      {u"vers", u"k"},
      {u"vers", u"K"},
      {u"vers", u"\U00010428"},
      {u"vers", u"later"},
      {u"A", u"k"},
      {u"A", u"k2"},
      {u"\0", u""},
      {u"vers", u"none"},
  };
  for (const auto& [name, bytes] : files) {
    const fs::path file = dir / name;
    WriteFile(file, bytes);
    for (const auto& [section, key] : lookups) {
      const platform::IniSection read = platform::IniSection::Read(file, section);
      // No room at all, room for the terminator only, room that cuts the longer values, and room
      // for everything.
      for (std::size_t room : {0u, 1u, 5u, 256u}) {
        // The trailing blanks of the default make the comparison cover how it is trimmed as well.
        EXPECT_EQ(read.Get(key, u"dflt  ", room), platform::ReadIniString(file, section, key, u"dflt  ", room))
            << name << " " << platform::WideToUtf8(section) << "/" << platform::WideToUtf8(key) << " " << room;
        // The lossy form is needed because some keys, such as the Deseret letter, have no ANSI
        // form. Both sides get the same replaced name, so the comparison still holds.
        const std::string sectionA = platform::WideToAnsiLossy(section), keyA = platform::WideToAnsiLossy(key);
        EXPECT_EQ(platform::IniSection::ReadA(file, sectionA).GetA(keyA, "d", room),
                  platform::ReadIniStringA(file, sectionA, keyA, "d", room))
            << name << " " << sectionA << "/" << keyA << " " << room;
      }
    }
  }
  // What was read stays what the file said then.
  const fs::path file = dir / "utf8.ini";
  // The section keeps its own copy: the write below changes the file, but not what this object
  // answers. "Key" and "key" count as the same key, and the first one, with value 1, wins.
  const platform::IniSection before = platform::IniSection::Read(file, u"vers");
  ASSERT_TRUE(platform::WriteIniString(file, u"vers", u"Key", u"changed"));
  EXPECT_EQ(before.Get(u"key", u"", 256), u"1");
  EXPECT_EQ(platform::IniSection::Read(dir / "none.ini", u"vers").Get(u"key", u"d", 256), u"d");
}

TEST(IniWrite, ChangesOneLineAndKeepsEveryOtherByte) {
  TempFolder dir;
  fs::path file = dir / "update.ini";
  WriteFile(file, kAnsiIni);
  ASSERT_TRUE(platform::WriteIniString(file, u"numbers", u"Port", u"9090"));
  std::string expected = kAnsiIni;
  // The key takes the spelling given by the caller, while the section header keeps its own. The 9
  // is the length of "port=8080".
  expected.replace(expected.find("port=8080"), 9, "Port=9090");
  EXPECT_EQ(ReadFile(file), expected);

  // A new key goes at the end of its section, before the next one.
  ASSERT_TRUE(platform::WriteIniString(file, u"Name", u"Extra", u"中 文"));
  std::string withExtra = expected;
  // The value is stored in the file's own encoding, here CP936, and the line ends in CR LF like
  // the others.
  withExtra.insert(withExtra.find("[URL]"), "Extra=\xD6\xD0 \xCE\xC4\r\n");
  EXPECT_EQ(ReadFile(file), withExtra);

  // A new section at the end; the last line gets its line feed first.
  ASSERT_TRUE(platform::WriteIniString(file, u"New", u"k", u"v"));
  EXPECT_EQ(ReadFile(file), withExtra + "\r\n[New]\r\nk=v\r\n");
  EXPECT_EQ(platform::ReadIniString(file, u"new", u"K", u"", 256), u"v");
  EXPECT_EQ(platform::ReadIniString(file, u"Name", u"extra", u"", 256), u"中 文");
}

// Names are matched without their surrounding blanks, in reads as in
// writes: a key written under a name reads back under the same name.
TEST(IniReadWrite, NamesWithBlanksAroundThemFindTheSameKey) {
  TempFolder dir;
  fs::path file = dir / "local.ini";
  WriteFile(file, kAnsiIni);
  EXPECT_EQ(platform::ReadIniString(file, u" Numbers\t", u"\tport ", u"dflt", 256), u"8080");
  EXPECT_EQ(platform::ReadIniInt(file, u"Numbers ", u" port", 0), 8080);
  EXPECT_EQ(platform::ReadIniStringA(file, " URL", "money\t", "dflt", 256), "from the second section");
  // The names are trimmed before they are stored, which is why the trimmed names below find the
  // value too.
  ASSERT_TRUE(platform::WriteIniString(file, u" Added ", u"\tkey ", u"value"));
  EXPECT_EQ(platform::ReadIniString(file, u" Added ", u"\tkey ", u"dflt", 256), u"value");
  EXPECT_EQ(platform::ReadIniString(file, u"Added", u"key", u"dflt", 256), u"value");
}

// The bytes several keys written at once leave, as one write after the
// other leaves them: keys in place in any section of the name, new ones
// after the last entry of the first such section in their order.
TEST(IniWrite, SeveralKeysInOneWriteLeaveTheBytesOfOneWriteAfterTheOther) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string after;
  } cases[] = {
      {"two sections of the name",
       "[vers]\r\na=1\r\n[other]\r\nx=1\r\n[VERS]\r\nb=2\r\n",
       {{"c", "3"}, {"B", "20"}, {"A", "10"}, {"c", "30"}, {" d ", "4"}},
       "[vers]\r\nA=10\r\nc=30\r\nd=4\r\n[other]\r\nx=1\r\n[VERS]\r\nB=20\r\n"},
      {"no last line feed", "[vers]\na=1", {{"b", "2"}}, "[vers]\na=1\nb=2\n"},
      {"the last line changed, then one added", "[vers]\r\na=1", {{"a", "2"}, {"b", "3"}}, "[vers]\r\na=2\r\nb=3\r\n"},
      {"no such section", "[x]\r\nk=v", {{"a", "1"}, {"b", "2"}, {"A", "3"}}, "[x]\r\nk=v\r\n[vers]\r\nA=3\r\nb=2\r\n"},
      {"no file", "", {{"a", "1"}}, "[vers]\r\na=1\r\n"},
      {"comments after the last entry",
       "[vers]\r\na=1\r\n; note\r\n\r\n[next]\r\n",
       {{"b", "2"}},
       "[vers]\r\na=1\r\nb=2\r\n; note\r\n\r\n[next]\r\n"},
      {"a header alone",
       "[vers]\r\n[next]\r\nz=1\r\n",
       {{"a", "1"}, {"z", "2"}},
       "[vers]\r\na=1\r\nz=2\r\n[next]\r\nz=1\r\n"},
      {"a key twice in the file", "[vers]\r\nk=1\r\nK=2\r\n", {{"k", "3"}}, "[vers]\r\nk=3\r\nK=2\r\n"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    const fs::path file = dir / "vercli.ini";
    // The cases share one file name, so the last result is removed first. An empty "before" then
    // means that no file exists.
    fs::remove(file);
    if (!c.before.empty()) WriteFile(file, c.before);
    ASSERT_TRUE(platform::WriteIniStringsA(file, "vers", c.entries)) << c.name;
    EXPECT_EQ(ReadFile(file), c.after) << c.name;
  }
}

TEST(IniWrite, SeveralKeysInOneWriteComeOutAsOneAfterTheOther) {
  TempFolder dir;
  const fs::path together = dir / "together.ini";
  const fs::path apart = dir / "apart.ini";
  WriteFile(together, kAnsiIni);
  WriteFile(apart, kAnsiIni);
  // The last entry names the first key again in capitals, so it must replace that line and not add
  // another. "Port" exists in [Numbers] only and is a new key in [vers].
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"new\\one.dat", "2.0"}, {"Port", "1"}, {"new\\two.dat", "3.0"}, {"NEW\\ONE.DAT", "2.1"}};
  ASSERT_TRUE(platform::WriteIniStringsA(together, "vers", entries));
  for (const auto& [key, value] : entries) ASSERT_TRUE(platform::WriteIniStringA(apart, "vers", key, value));
  EXPECT_EQ(ReadFile(together), ReadFile(apart));
  EXPECT_EQ(platform::ReadIniString(together, u"vers", u"new\\one.dat", u"", 256), u"2.1");
  ASSERT_TRUE(platform::WriteIniStringsA(together, "numbers", {{"port", "9090"}, {"host", "h"}}));
  EXPECT_EQ(platform::ReadIniString(together, u"numbers", u"Port", u"", 256), u"9090");
  EXPECT_EQ(platform::ReadIniString(together, u"numbers", u"host", u"", 256), u"h");

  // One entry that would be refused writes none of them.
  const std::string before = ReadFile(together);
  // The first entry is valid, so this shows that all entries are checked before anything is
  // written.
  EXPECT_FALSE(platform::WriteIniStringsA(together, "vers", {{"a", "1"}, {"b", "two\nlines"}}));
  // The file is ANSI and the emoji has no form in its code page.
  EXPECT_FALSE(platform::WriteIniStrings(together, u"vers", {{u"a", u"1"}, {u"b", u"\U0001F600"}}));
  EXPECT_EQ(ReadFile(together), before);
  // An empty list succeeds without creating the file.
  EXPECT_TRUE(platform::WriteIniStringsA(dir / "none.ini", "vers", {}));
  EXPECT_FALSE(fs::exists(dir / "none.ini"));
}

TEST(IniWrite, CreatesFilesKeepsEncodingsAndRefusesWhatWouldBreakTheFile) {
  TempFolder dir;
  fs::path file = dir / "new.ini";
  ASSERT_TRUE(platform::WriteIniStringA(file, "REG", "IP", "127.0.0.1"));
  ASSERT_TRUE(platform::WriteIniString(file, u"REG", u"PORT", u"7000"));
  // The first write makes both the file and its section, the second adds to that section.
  EXPECT_EQ(ReadFile(file), "[REG]\r\nIP=127.0.0.1\r\nPORT=7000\r\n");

  fs::path wide = dir / "game.ini";
  WriteFile(wide, Utf16File(u"[VERSION]\nversion=1\n"));
  // A UTF-16 file can hold the emoji that an ANSI file refuses further down.
  ASSERT_TRUE(platform::WriteIniString(wide, u"VERSION", u"version", u"\U0001F600"));
  EXPECT_EQ(ReadFile(wide), Utf16File(u"[VERSION]\nversion=\U0001F600\n"));

  fs::path lf = dir / "lf.ini";
  WriteFile(lf, "[a]\nx=1");
  // The unfinished last line gets its end before the new one is added, in the LF style of the
  // file.
  ASSERT_TRUE(platform::WriteIniString(lf, u"a", u"y", u"2"));
  EXPECT_EQ(ReadFile(lf), "[a]\nx=1\ny=2\n");

  // Each of these would read back as something else: a line feed would start another line, "]"
  // would end the header early, and "=" in a key would move the point where key and value part.
  EXPECT_FALSE(platform::WriteIniString(lf, u"a", u"y", u"two\nlines"));
  EXPECT_FALSE(platform::WriteIniString(lf, u"a]", u"y", u"v"));
  EXPECT_FALSE(platform::WriteIniString(lf, u"a", u"k=v", u"v"));
  EXPECT_FALSE(platform::WriteIniString(lf, u"a", u"", u"v"));
  EXPECT_FALSE(platform::WriteIniString(lf, u"a", u"y", u"\U0001F600"));  // no GBK form
  EXPECT_EQ(ReadFile(lf), "[a]\nx=1\ny=2\n");
  // A missing parent folder is not created, and a folder cannot be written as a file.
  EXPECT_FALSE(platform::WriteIniString(dir / "no/such/folder.ini", u"a", u"b", u"c"));
  EXPECT_FALSE(platform::WriteIniString(dir.Path(), u"a", u"b", u"c"));

  // The name is matched like every other path, and no temporary file is left.
  ASSERT_TRUE(platform::WriteIniString(dir / "NEW.INI", u"reg", u"ip", u"10.0.0.1"));
  EXPECT_EQ(platform::ReadIniString(file, u"REG", u"IP", u"", 256), u"10.0.0.1");
  int files = 0;
  for (auto& entry : fs::directory_iterator(dir.Path())) files += entry.is_regular_file();
  // These are new.ini, game.ini and lf.ini. A separate NEW.INI or a temporary file left behind
  // would raise the count.
  EXPECT_EQ(files, 3);
}

// A UTF-16 file with an odd byte count: the stray last byte is dropped, so
// what is written after it stays on unit boundaries and every key reads back.
// A UTF-8 file takes only text that has a UTF-8 form: half a surrogate
// pair would be stored as U+FFFD and read back as another text.
TEST(IniWrite, AUtf8FileRefusesHalfASurrogatePair) {
  TempFolder dir;
  fs::path file = dir / "utf8.ini";
  const std::string text = "\xEF\xBB\xBF[Dev]\nContent=dev\\\n";
  WriteFile(file, text);
  // The two refused writes use the halves of one character, D83D in a value and DE00 in a key.
  // Together they form U+1F600, which is accepted below.
  EXPECT_FALSE(platform::WriteIniString(file, u"Dev", u"Content", std::u16string(1, char16_t(0xD83D))));
  EXPECT_FALSE(platform::WriteIniString(file, u"Dev", std::u16string(u"k") + char16_t(0xDE00), u"v"));
  EXPECT_EQ(ReadFile(file), text);
  ASSERT_TRUE(platform::WriteIniString(file, u"Dev", u"Content", u"\U0001F600"));
  EXPECT_EQ(platform::ReadIniString(file, u"Dev", u"Content", u"", 256), u"\U0001F600");
}

// With the byte 7F left in place, a following "b" (62 00) would be read as the unit 0x627F, and
// every later unit would be off by one byte as well.
TEST(IniWrite, AStrayByteOfAUtf16FileIsDropped) {
  TempFolder dir;
  // The two files of a single byte have no byte-order mark and count as ANSI. Their byte is text,
  // so it is kept and only gets a line end.
  const struct {
    const char* name;
    std::string before;
    std::u16string section, key, value;
    std::string after;
  } cases[] = {
      {"after the last line", Utf16File(u"[vercli]\r\na=1\r\n") + "\x7F", u"vercli", u"b", u"2",
       Utf16File(u"[vercli]\r\na=1\r\nb=2\r\n")},
      {"last line without its end", Utf16File(u"[vercli]\r\na=1") + "x", u"vercli", u"b", u"2",
       Utf16File(u"[vercli]\r\na=1\r\nb=2\r\n")},
      {"a new section", Utf16File(u"[vercli]\r\na=1\r\n") + "\0", u"other", u"c", u"3",
       Utf16File(u"[vercli]\r\na=1\r\n[other]\r\nc=3\r\n")},
      {"a changed value", Utf16File(u"[vercli]\r\na=1\r\n[z]\r\n") + "\x01", u"vercli", u"a", u"9",
       Utf16File(u"[vercli]\r\na=9\r\n[z]\r\n")},
      {"the byte-order mark only", std::string("\xFF\xFE\x41", 3), u"s", u"k", u"v", Utf16File(u"[s]\r\nk=v\r\n")},
      {"an ANSI file of one byte", "x", u"s", u"k", u"v", "x\r\n[s]\r\nk=v\r\n"},
      {"a file of one byte FF", "\xFF", u"s", u"k", u"v", "\xFF\r\n[s]\r\nk=v\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / "vercli.ini";
    // Replaces what the case before left, as all cases use the same file name.
    WriteFile(file, c.before);
    ASSERT_TRUE(platform::WriteIniString(file, c.section, c.key, c.value));
    EXPECT_EQ(ReadFile(file), c.after);
    // The bytes matched above; this makes sure that the reader finds the new entry in them too.
    EXPECT_EQ(platform::ReadIniString(file, c.section, c.key, u"", 256), c.value);
    // A second pass finds the entry and changes nothing.
    ASSERT_TRUE(platform::WriteIniString(file, c.section, c.key, c.value));
    EXPECT_EQ(ReadFile(file), c.after);
  }
}

}  // namespace
