/*
 * Pins how shortcut text becomes a set of modifiers, one key and a numeric id, and which message
 * each malformed text yields. Parsing is checked first, then that ids depend on the parsed meaning
 * and not on the spelling, then that the key table gives no two keys the same id. The error texts
 * are compared in full, since the bindings validation passes them on inside its own messages.
 */
#include "settings/accelerator.hpp"

#include <gtest/gtest.h>

#include <set>

namespace sorivane {
namespace {

// Repeated modifiers collapse, as they do in the parser.
ModifierSet mods(std::initializer_list<Modifier> list) {
  ModifierSet set;
  for (Modifier m : list) set.insert(m);
  return set;
}

TEST(Accelerator, ParsesModifiersAndKey) {
  struct Case {
    const char* text;
    ModifierSet modifiers;
    const char* code;
  };
  // Names match in any case, and blanks around a piece are dropped, including the ideographic and
  // no-break spaces of the last row. Short forms map to full codes ("s" to KeyS, "0" to Digit0),
  // and aliases merge: Super, Cmd and Command together give one win modifier.
  const Case cases[] = {
      {"Ctrl+Alt+ArrowUp", mods({Modifier::ctrl, Modifier::alt}), "ArrowUp"},
      {" ctrl + alt + keys ", mods({Modifier::ctrl, Modifier::alt}), "KeyS"},
      {"Control+Option+s", mods({Modifier::ctrl, Modifier::alt}), "KeyS"},
      {"CmdOrCtrl+Shift+0", mods({Modifier::ctrl, Modifier::shift}), "Digit0"},
      {"COMMANDORCONTROL+f9", mods({Modifier::ctrl}), "F9"},
      {"Super+Cmd+Command+NumpadAdd", mods({Modifier::win}), "NumpadAdd"},
      {"Ctrl+Ctrl+Space", mods({Modifier::ctrl}), "Space"},
      {"KeyA", mods({}), "KeyA"},
      {"\xE3\x80\x80"
       "Alt\xC2\xA0+PageDown",
       mods({Modifier::alt}), "PageDown"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->key.code(), c.code) << c.text;
  }
}

TEST(Accelerator, IdIsEqualExactlyWhenModifiersAndKeyAre) {
  // A text that fails to parse makes value() throw, which fails the test.
  const auto id = [](const char* text) { return parse_accelerator(text).value().id; };
  EXPECT_EQ(id("Ctrl+Alt+KeyS"), id(" CTRL +alt+ s"));
  EXPECT_EQ(id("Ctrl+Alt+KeyS"), id("Alt+Ctrl+KeyS"));
  EXPECT_NE(id("Ctrl+Alt+KeyS"), id("Ctrl+KeyS"));
  EXPECT_NE(id("Ctrl+Alt+KeyS"), id("Ctrl+Alt+KeyA"));
  EXPECT_NE(id("Ctrl+Shift+KeyA"), id("Alt+Shift+KeyA"));
}

TEST(Accelerator, EveryKeyOfTheTableHasItsOwnId) {
  std::set<std::uint32_t> ids;
  std::size_t keys = 0;
  // An index past the end of the table yields an empty code, which ends the loop; keys then holds
  // the table's size.
  for (std::uint16_t i = 0; !Key{i}.code().empty(); ++i, ++keys) {
    const Key key = find_key(Key{i}.code()).value();
    // Looking a code up must lead back to its own index, so a code listed twice would fail here.
    EXPECT_EQ(key, Key{i}) << Key{i}.code();
    // The modifier is the same for each key, so the ids can differ through the key alone.
    ids.insert(shortcut_id(mods({Modifier::ctrl}), key));
  }
  EXPECT_EQ(ids.size(), keys);
  EXPECT_GT(keys, 100u);
}

TEST(Accelerator, FailureTexts) {
  const std::string format_tail =
      "\", an hotkey should have the modifiers first and only one main key, for example: \"Shift + Alt + K\"";
  struct Case {
    const char* text;
    std::string error;
  };
  // Pieces are judged from left to right. "KeyA+Ctrl+" fails because something follows the key,
  // before its empty end is reached, whereas "Ctrl+Alt+" gets as far as the empty piece. "Win" is
  // not an accepted modifier name, so it is reported as an unknown key.
  const Case cases[] = {
      {"Ctrl+Alt+", "Found empty token while parsing hotkey: Ctrl+Alt+"},
      {"Ctrl++KeyS", "Found empty token while parsing hotkey: Ctrl++KeyS"},
      {"", "Unknown key \"\" in hotkey"},              // no "+": the whole text names the key
      {" KeyA ", "Unknown key \" KeyA \" in hotkey"},  // ... untrimmed
      {"Ctrl+Alt", "Invalid hotkey format: \"Ctrl+Alt" + format_tail},
      {"KeyA+KeyB", "Invalid hotkey format: \"KeyA+KeyB" + format_tail},
      {"Ctrl+KeyA+Alt", "Invalid hotkey format: \"Ctrl+KeyA+Alt" + format_tail},
      {"KeyA+Ctrl+", "Invalid hotkey format: \"KeyA+Ctrl+" + format_tail},  // the first faulty piece decides
      {"Win+KeyA", "Unknown key \"Win\" in hotkey"},
      {"Ctrl", "Unknown key \"Ctrl\" in hotkey"},  // alone, a modifier name is taken as the key
      {"Ctrl+ Über ", "Unknown key \"Über\" in hotkey"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace sorivane
