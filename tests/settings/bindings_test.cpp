/*
 * Covers the shortcut settings on their way from JSON to registrable shortcuts. The readers check
 * types and fill in defaults but let odd values through; validation then checks the step, the
 * modifiers and collisions, and returns the parsed shortcuts in a fixed order. The writers are
 * pinned to the exact text. Most cases start from the defaults and change a field or two, so a
 * refusal can be traced to that change.
 */
#include "settings/bindings.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "settings/bindings_json.hpp"
#include "settings/json_reader.hpp"

namespace sorivane {
namespace {

// Returns a changed copy of the defaults, so cases don't affect one another.
Bindings with(std::function<void(Bindings&)> change) {
  Bindings b = default_bindings();
  change(b);
  return b;
}

// The optional restore_color is null by default and yields no shortcut, which leaves four.
TEST(ValidateBindings, DefaultsGiveFourDistinctShortcutsInCandidateOrder) {
  const auto parsed = validate_bindings(default_bindings());
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->size(), 4u);
  const BindingAction order[] = {BindingAction::increase, BindingAction::decrease, BindingAction::restore,
                                 BindingAction::cycle_scene};
  // Equal ids would collapse in the set, so its size shows that the shortcuts are distinct.
  std::set<std::uint32_t> ids;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*parsed)[i].action, order[i]);
    ids.insert((*parsed)[i].id);
  }
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ((*parsed)[0].key.code(), "ArrowUp");
}

TEST(ValidateBindings, Refusals) {
  // Copied into strings so that they fit the error field of the cases.
  const std::string step_text(kStepOutOfRangeText);
  const std::string modifier_text(kShortcutNeedsModifierText);
  const std::string collision_text(kShortcutCollisionText);
  struct Case {
    const char* name;
    Bindings bindings;
    std::string error;
  };
  // The step is checked before any accelerator is parsed, and accelerators go in candidate order:
  // decrease is reported before cycle_scene although the change sets cycle_scene first. Collisions
  // compare the parsed shortcut, so "Alt+Ctrl+S" clashes with the default "Ctrl+Alt+KeyS" of
  // cycle_scene. Parse failures quote the user's text unchanged, blanks and braces included.
  const Case cases[] = {
      {"step 0", with([](Bindings& b) { b.step = 0; }), step_text},
      {"step 21", with([](Bindings& b) { b.step = 21; }), step_text},
      {"step before accelerators", with([](Bindings& b) {
         b.step = 0;
         b.increase = "Ctrl+";
       }),
       step_text},
      {"key alone", with([](Bindings& b) { b.restore = "KeyR"; }), modifier_text},
      {"shift alone", with([](Bindings& b) { b.restore = "Shift+KeyR"; }), modifier_text},
      {"restore_color equals increase", with([](Bindings& b) { b.restore_color = "Ctrl+Alt+ArrowUp"; }),
       collision_text},
      {"decrease differs in case and spaces", with([](Bindings& b) { b.decrease = " ctrl + alt + arrowup "; }),
       collision_text},
      {"single letter alias collides", with([](Bindings& b) { b.restore = "Alt+Ctrl+S"; }), collision_text},
      {"trailing plus", with([](Bindings& b) { b.cycle_scene = "Ctrl+Alt+"; }),
       "無效的快捷鍵 Ctrl+Alt+：Found empty token while parsing hotkey: Ctrl+Alt+"},
      {"empty text is an unknown key", with([](Bindings& b) { b.increase = ""; }),
       "無效的快捷鍵 ：Unknown key \"\" in hotkey"},
      {"key alone is not trimmed", with([](Bindings& b) { b.increase = " KeyA "; }),
       "無效的快捷鍵  KeyA ：Unknown key \" KeyA \" in hotkey"},
      {"placeholder in the text is not filled again", with([](Bindings& b) { b.increase = "Ctrl+Alt+{}"; }),
       "無效的快捷鍵 Ctrl+Alt+{}：Unknown key \"{}\" in hotkey"},
      {"first faulty candidate wins", with([](Bindings& b) {
         b.cycle_scene = "KeyC";
         b.decrease = "Ctrl+";
       }),
       "無效的快捷鍵 Ctrl+：Found empty token while parsing hotkey: Ctrl+"},
  };
  for (const Case& c : cases) {
    const auto parsed = validate_bindings(c.bindings);
    // The error is read below, which needs a failed result.
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), c.error) << c.name;
  }
}

TEST(ValidateBindings, Acceptances) {
  // Both ends of the range 1 to 20 are allowed; 0 and 21 are refused above.
  EXPECT_TRUE(validate_bindings(with([](Bindings& b) { b.step = 1; })));
  EXPECT_TRUE(validate_bindings(with([](Bindings& b) { b.step = 20; })));
  // Shift is fine as long as another modifier such as Ctrl accompanies it.
  EXPECT_TRUE(validate_bindings(with([](Bindings& b) { b.restore = "Ctrl+Shift+KeyR"; })));
  // The target is free text to the validation.
  EXPECT_TRUE(validate_bindings(with([](Bindings& b) { b.target = "anything"; })));
  // Super alone is enough as a modifier. Once set, restore_color joins as the fifth and last
  // candidate, although it is the first field in the JSON.
  const auto five = validate_bindings(with([](Bindings& b) { b.restore_color = "Super+KeyC"; }));
  ASSERT_TRUE(five);
  ASSERT_EQ(five->size(), 5u);
  EXPECT_EQ(five->back().action, BindingAction::restore_color);
}

TEST(BindingsJson, DefaultsWrittenCompactAndPretty) {
  // Unset optional fields are written as null rather than left out.
  EXPECT_EQ(serialize_bindings(default_bindings()),
            R"({"restore_color":null,"increase":"Ctrl+Alt+ArrowUp","decrease":"Ctrl+Alt+ArrowDown",)"
            R"("restore":"Ctrl+Alt+Digit0","cycle_scene":"Ctrl+Alt+KeyS","step":5,"target":null})");
  // An empty target has to stay "" in the output, distinct from null.
  const Bindings b = with([](Bindings& x) {
    x.target = "";
    x.step = 7;
  });
  // With 2 passed, the fields are indented by four spaces and the closing brace by two, while the
  // opening brace has no indent, so the text can follow a key inside an enclosing object.
  EXPECT_EQ(serialize_bindings_pretty(b, 2),
            "{\n"
            "    \"restore_color\": null,\n"
            "    \"increase\": \"Ctrl+Alt+ArrowUp\",\n"
            "    \"decrease\": \"Ctrl+Alt+ArrowDown\",\n"
            "    \"restore\": \"Ctrl+Alt+Digit0\",\n"
            "    \"cycle_scene\": \"Ctrl+Alt+KeyS\",\n"
            "    \"step\": 7,\n"
            "    \"target\": \"\"\n"
            "  }");
}

TEST(BindingsJson, FieldIndex) {
  // The index follows the order in which the fields are written, from 0 to 6. An unknown name
  // gives 7, one past the last, and "Step" is unknown because case matters.
  EXPECT_EQ(bindings_field_from_str("restore_color"), 0u);
  EXPECT_EQ(bindings_field_from_str("target"), 6u);
  EXPECT_EQ(bindings_field_from_str("Step"), 7u);
}

TEST(BindingsJson, ValueReaderAcceptances) {
  struct Case {
    const char* json;
    Bindings expected;
  };
  // Absent fields keep their defaults and unknown ones are skipped, whatever they hold. An array
  // fills the fields in written order, so ["X"] sets restore_color and leaves the other six alone.
  const Case cases[] = {
      {"{}", default_bindings()},
      {R"({"step":7})", with([](Bindings& b) { b.step = 7; })},
      {R"(["X"])", with([](Bindings& b) { b.restore_color = "X"; })},
      {R"({"target":null})", default_bindings()},
      {R"({"target":""})", with([](Bindings& b) { b.target = ""; })},
      {R"({"Step":9,"note":[1]})", default_bindings()},
      {R"({"step":0})", with([](Bindings& b) { b.step = 0; })},  // the range is validation's concern
      {R"([null,"a","b","c","d",3,"@cursor"])", Bindings{std::nullopt, "a", "b", "c", "d", 3, "@cursor"}},
  };
  for (const Case& c : cases) {
    // parse() throws on malformed JSON, so an error in the result comes from the reader itself.
    const auto read = bindings_from_value(nlohmann::json::parse(c.json));
    ASSERT_TRUE(read) << c.json << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.json;
  }
}

TEST(BindingsJson, ValueReaderRefusalTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // A wrong kind of JSON value is an "invalid type", while an integer that doesn't fit is an
  // "invalid value": 4294967296 is one more than a u32 can hold. In an array, an eighth element is
  // refused, although an unknown key in an object is not.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct Bindings"},
      {R"("x")", "invalid type: string \"x\", expected struct Bindings"},
      {R"({"increase":null})", "invalid type: null, expected a string"},
      {R"({"target":5})", "invalid type: integer `5`, expected a string"},
      {R"({"step":5.5})", "invalid type: floating point `5.5`, expected u32"},
      {R"({"step":"5"})", "invalid type: string \"5\", expected u32"},
      {R"({"step":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"step":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"([null,"a","b","c","d",3,null,8])", "invalid length 8, expected fewer elements in array"},
      // Keys are visited in ascending order: decrease comes before increase.
      {R"({"increase":1,"decrease":2})", "invalid type: integer `2`, expected a string"},
  };
  for (const Case& c : cases) {
    const auto read = bindings_from_value(nlohmann::json::parse(c.json));
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(BindingsJson, DocumentReaderRefusesAFieldGivenTwice) {
  const auto node = parse_json_document(R"({"step":1,"st\u0065p":2})");
  ASSERT_TRUE(node);
  const auto read = deserialize_bindings(*node);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "duplicate field `step`");
}

TEST(BindingsJson, SequenceReader) {
  // A short array is enough: the two values go to the first two fields and the rest stay at their
  // defaults.
  const auto read = bindings_from_value_seq(nlohmann::json::parse(R"(["C", "Ctrl+KeyU"])"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, with([](Bindings& b) {
    b.restore_color = "C";
    b.increase = "Ctrl+KeyU";
  }));
  // Unlike bindings_from_value, this reader takes arrays and refuses an object.
  EXPECT_EQ(bindings_from_value_seq(nlohmann::json::parse(R"({"step":7})")).error(),
            "invalid type: map, expected struct Bindings");
}

}  // namespace
}  // namespace sorivane
