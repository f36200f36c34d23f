/*
 * These tests cover the font list and font handles. SetFontEnumerator replaces the source of face
 * names, and KwGetFontList trims and sorts them by their first 16 characters without regard to
 * case. It caches a non-empty result, so the enumerator runs only once. FontEnumeratorGuard resets
 * the source to nullptr, the installed fonts, when it goes out of scope. KwLoadFont makes a handle
 * that is checked through both its LOGFONTA and its QFont form, KwModifyFont derives a new handle
 * from it, and DeleteObject releases a handle.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <algorithm>
#include <set>

#include "platform/gui/fonts.h"
#include "printing/font_services.h"

namespace {
// Restores the installed fonts as the source of the font list.
struct FontEnumeratorGuard {
  // Runs even when an ASSERT leaves the test early, so a fake enumerator never reaches later
  // tests.
  ~FontEnumeratorGuard() { SetFontEnumerator(nullptr); }
};
}  // namespace

TEST(FontList, SortedByTheFirst16CharactersAndEnumeratedOnce) {
  FontEnumeratorGuard guard;
  int calls = 0;
  SetFontEnumerator([&] {
    ++calls;
    // "  Alpha  " checks trimming; the two 17-character names are equal, ignoring case, in their
    // first 16 characters.
    return std::vector<std::string>{"zeta", "  Alpha  ", "abcdefghijklmnopZ", "ABCDEFGHIJKLMNOPa", "Beta"};
  });
  auto first = KwGetFontList(nullptr);
  EXPECT_EQ(first,
            (std::vector<std::string>{"abcdefghijklmnopZ", "ABCDEFGHIJKLMNOPa", "Alpha", "Beta", "zeta"}))
      << "names equal in their first 16 characters keep their order: the sort looks no further";
  first.clear();  // callers get copies
  // Still five names and a single enumeration: the second call is answered from the cache.
  EXPECT_EQ(KwGetFontList(nullptr).size(), 5u);
  EXPECT_EQ(calls, 1);
}

TEST(FontList, AnEmptyEnumerationIsNotCached) {
  FontEnumeratorGuard guard;
  int calls = 0;
  SetFontEnumerator([&] {
    ++calls;
    return calls == 1 ? std::vector<std::string>{} : std::vector<std::string>{"Arial"};
  });
  // The empty first result is not kept, so the second call enumerates again and gets "Arial".
  EXPECT_TRUE(KwGetFontList(nullptr).empty());
  EXPECT_EQ(KwGetFontList(nullptr), std::vector<std::string>{"Arial"});
  EXPECT_EQ(calls, 2);
}

TEST(FontList, ListsTheInstalledFacesEachOnceWithoutFoundryTags) {
  auto fonts = KwGetFontList(nullptr);
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Liberation Mono"), fonts.end());
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Liberation Sans"), fonts.end());
  std::set<std::string> once(fonts.begin(), fonts.end());
  EXPECT_EQ(once.size(), fonts.size());
  // Every family the font system knows is there under its face name.
  for (const QString& family : QFontDatabase::families()) {
    std::string face = family.toStdString();
    // The font database may add a trailing " [TAG]" to a family name; the test strips it before
    // looking the face up.
    if (face.back() == ']') face.erase(face.rfind(" ["));
    EXPECT_EQ(once.count(face), 1u) << family.toStdString();
  }
  for (const auto& face : fonts) EXPECT_EQ(face.find('['), std::string::npos) << face;
}

TEST(FontList, TheFoundryTagIsNotPartOfTheFace) {
  // Only a trailing bracket after a blank is removed: a bracket inside the name, a name that is
  // only a bracket, and the empty name stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"C059 [UKWN]", "C059"},
      {"Nimbus Sans [URW]", "Nimbus Sans"},
      {"Liberation Mono", "Liberation Mono"},
      {"Odd [Name] Sans", "Odd [Name] Sans"},
      {"[UKWN]", "[UKWN]"},
      {"", ""},
  };
  for (const auto& [family, face] : cases) EXPECT_EQ(gui::FaceOfFamily(family), face) << family;
}

TEST(FontHandles, LoadKeepsFaceWeightAndSlant) {
  struct Case {
    std::string face;
    bool bold, italic;
    std::string storedFace;
  } cases[] = {
      {"Courier New", false, false, "Courier New"},
      {"Arial", true, true, "Arial"},
      {std::string(31, 'F'), false, true, std::string(31, 'F')},
      {std::string(40, 'G'), true, false, std::string(31, 'G')},
  };
  for (const auto& c : cases) {
    gui::HFONT f = KwLoadFont(c.face, -20, c.bold, c.italic);
    ASSERT_NE(f, nullptr);
    gui::LOGFONTA lf;
    ASSERT_TRUE(gui::GetFontObject(f, &lf));
    EXPECT_EQ(std::string(lf.lfFaceName), c.storedFace);
    // 700 is the bold weight and 400 the normal one.
    EXPECT_EQ(lf.lfWeight, c.bold ? 700 : 400);
    EXPECT_EQ(lf.lfItalic, c.italic ? 1 : 0);
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfCharSet, gui::DEFAULT_CHARSET);
    QFont q = gui::FontOf(f);
    // The negative LOGFONT height of −20 appears as a pixel size of 20.
    EXPECT_EQ(q.pixelSize(), 20);
    EXPECT_EQ(q.bold(), c.bold);
    EXPECT_EQ(q.italic(), c.italic);
    EXPECT_TRUE(gui::DeleteObject(f));
  }
  // "Courier New" is served by a metric-compatible installed face.
  gui::HFONT courier = KwLoadFont("Courier New", -24, false, false);
  EXPECT_TRUE(QFontInfo(gui::FontOf(courier)).fixedPitch());
  gui::DeleteObject(courier);
}

TEST(FontHandles, ModifyMakesANewFontAndRefusesWhatIsNoFont) {
  gui::HFONT plain = KwLoadFont("Arial", -16, false, false);
  // Asks for bold italic from the plain font; size and face must carry over to the new handle.
  gui::HFONT bold = KwModifyFont(plain, true, true);
  ASSERT_NE(bold, nullptr);
  ASSERT_NE(bold, plain);
  gui::LOGFONTA a, b;
  ASSERT_TRUE(gui::GetFontObject(plain, &a));
  ASSERT_TRUE(gui::GetFontObject(bold, &b));
  EXPECT_EQ(a.lfWeight, 400) << "the given font is not changed";
  EXPECT_EQ(b.lfWeight, 700);
  EXPECT_EQ(b.lfItalic, 1);
  EXPECT_EQ(b.lfHeight, a.lfHeight);
  EXPECT_STREQ(b.lfFaceName, a.lfFaceName);

  EXPECT_TRUE(gui::DeleteObject(plain));
  // After DeleteObject the handle is refused, and so are a pointer to an int and nullptr.
  EXPECT_EQ(KwModifyFont(plain, true, false), nullptr) << "a released handle is no font";
  int notAFont = 0;
  EXPECT_EQ(KwModifyFont(reinterpret_cast<gui::HFONT>(&notAFont), false, false), nullptr);
  EXPECT_EQ(KwModifyFont(nullptr, false, false), nullptr);
  gui::DeleteObject(bold);
}
