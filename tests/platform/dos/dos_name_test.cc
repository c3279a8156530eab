/*
 * Checks, by tables of strings, the rules that fit host file names into DOS fields of eight and
 * three characters: which names match a search pattern, which host names DOS can hold as they are,
 * and what alias stands in for a name. No file system is set up, so a result here rests on the
 * strings and the alias number alone, and an alias is only a candidate that may clash in a real
 * directory.
 */
#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(DosPatternTest, MatchesAsDosSearchDoes) {
  const WildcardCase cases[] = {
      {"*.*", "FOO.ZIP", true},
      {"*.*", "README", true},  // no extension
      {"*.*", ".", true},
      {"*", "README", true},
      {"*", "FOO.ZIP", false},  // "*" leaves the extension blank
      {"*.ZIP", "FOO.ZIP", true},
      {"*.zip", "FOO.ZIP", true},  // patterns compare in upper case
      {"*.ZIP", "FOO.ARJ", false},
      {"F*.*", "FOO.ZIP", true},
      {"F*X.*", "FOO.ZIP", true},  // characters after "*" in a field are ignored
      {"G*.*", "FOO.ZIP", false},
      {"FOO.ZIP", "FOO.ZIP", true},
      {"FOO.ZIP", "FOO.ZI", false},
      {"FOO?.ZIP", "FOO.ZIP", true},  // "?" matches the padding blank
      {"FOO?.ZIP", "FOOD.ZIP", true},
      {"F?O.*", "FOO.ZIP", true},
      {"F?O.*", "FO.ZIP", false},
      {"???.???", "FOO", true},
      {"???.???", "FOOD", false},
      {"FOO.", "FOO", true},
      {"FOO", "FOO.ZIP", false},
      {"LONGNAMES.ZIPX", "LONGNAME.ZIP", true},  // fields are cut at 8 and 3
      {"*.?", "A.B", true},
      {"*.?", "A.BC", false},
      {"?", ".", true},
      {"*.*", "..", true},
  };
  for (const WildcardCase& c : cases) {
    // Fields compare as if padded with blanks to eight and three characters: "F?O.*" fails on
    // "FO.ZIP" because its third character meets a blank.
    EXPECT_EQ(MatchesDosPattern(MakeDosPattern(c.pattern), c.name), c.matches)
        << c.pattern << " against " << c.name;
  }
}

// first_alias is filled in for legal names too: of two host names equal in upper case, only one
// can be shown as it is.
struct NameCase {
  const char* host_name;
  bool legal;
  const char* first_alias;
};

TEST(DosNameTest, LegalNamesAndAliases) {
  const NameCase cases[] = {
      {"foo.zip", true, "FOO~1.ZIP"},
      {"FOO.ZIP", true, "FOO~1.ZIP"},
      {"README", true, "README~1"},
      {"12345678.123", true, "123456~1.123"},
      {"a!#$%&'(.)-@", true, "A!#$%&~1.)-@"},
      {"{x}`_~.y", true, "{X}`_~~1.Y"},
      {"long name.zip", false, "LONGNA~1.ZIP"},
      {"longername.zip", false, "LONGER~1.ZIP"},
      {"foo.zipx", false, "FOO~1.ZIP"},
      {"a.b.c", false, "AB~1.C"},  // the last dot starts the extension
      {"foo bar", false, "FOOBAR~1"},
      {".hidden", false, "HIDDEN~1"},
      {".", false, "_~1"},
      {"foo.", false, "FOO~1"},
      {"a*b.zip", false, "A_B~1.ZIP"},
      {"a?b", false, "A_B~1"},
      {"a\"b", false, "A_B~1"},
      {"a\\b", false, "A_B~1"},
      {"a[b]", false, "A_B_~1"},
      {"a:b", false, "A_B~1"},
      {"a|b", false, "A_B~1"},
      {"a<b>", false, "A_B_~1"},
      {"a+b", false, "A_B~1"},
      {"a=b", false, "A_B~1"},
      {"a;b", false, "A_B~1"},
      {"a,b", false, "A_B~1"},
      {"bell\a.txt", false, "BELL_~1.TXT"},
      {"cr\r\n.txt", false, "CR__~1.TXT"},
      {"del\x7f", false, "DEL_~1"},
      // Code page 437's letters as DOS upper-cases them, plain; other characters as "_".
      {"caf\xc3\xa9.zip", false, "CAFE~1.ZIP"},
      {"na\xc3\xafve r\xc3\xa9sum\xc3\xa9.txt", false, "NAIVER~1.TXT"},
      {"\xc3\x87"
       "a \xc3\xbc\xc3\x9f.\xc3\xa5",
       false, "CAU_~1.A"},
      {"\xce\xb1\xce\xb2.txt", false, "__~1.TXT"},  // Greek: no DOS form of its own
      {"\xe6\x97\xa5.txt", false, "_~1.TXT"},       // one "_" a character
      {"\xc3\x80\xc3\xa3.txt", false, "__~1.TXT"},  // A grave, a tilde: not in code page 437
      {"caf\xe9"
       ".zip",
       false, "CAF_~1.ZIP"},    // a byte that is no UTF-8
      {"con", false, "CON~1"},  // device names
      {"nul.zip", false, "NUL~1.ZIP"},
      {"COM1.TXT", false, "COM1~1.TXT"},
      {"clock$", false, "CLOCK$~1"},
      {"ext.ab cd", false, "EXT~1.ABC"},
  };
  for (const NameCase& c : cases) {
    // Lower case alone does not make a name illegal, but a device name does, with or without an
    // extension.
    EXPECT_EQ(IsDosName(c.host_name), c.legal) << c.host_name;
    // For "long name.zip" the blank is dropped, the rest upper-cased and cut to six characters,
    // and "~1" fills the field of eight: "LONGNA~1.ZIP".
    EXPECT_EQ(AliasCandidate(c.host_name, 1), c.first_alias) << c.host_name;
  }
}

// The form is a number after a tilde at the end of the first field, with at least one character
// before it. A host file may have such a name of its own.
TEST(DosNameTest, AliasForm) {
  for (const char* name : {"SETUP_~1.ZIP", "A~1", "LONGN~12.TXT", "X~9.Z"}) {
    EXPECT_TRUE(HasAliasForm(name)) << name;
  }
  for (const char* name : {"SETUP.ZIP", "~1.ZIP", "SETUP~.ZIP", "SET~UP.ZIP", "SETUP.~1", ""}) {
    EXPECT_FALSE(HasAliasForm(name)) << name;
  }
}

// The number takes its room from the name: "~10" leaves five of the eight characters, "~123456"
// leaves one.
TEST(DosNameTest, AliasNumbersShortenTheName) {
  EXPECT_EQ(AliasCandidate("long name.zip", 9), "LONGNA~9.ZIP");
  EXPECT_EQ(AliasCandidate("long name.zip", 10), "LONGN~10.ZIP");
  EXPECT_EQ(AliasCandidate("long name.zip", 123456), "L~123456.ZIP");
}

// An alias that was not legal would itself need one. Blanks or dots alone leave nothing to build
// on, yet must still give a name.
TEST(DosNameTest, EveryAliasIsALegalName) {
  for (const char* name : {"long name.zip", ".x", "a.b.c.d", "\x01\x02\x03", "   ", "...."}) {
    for (int n : {1, 12, 999}) EXPECT_TRUE(IsDosName(AliasCandidate(name, n))) << name << n;
  }
}

}  // namespace
