// The key reference against the code's own key tables: docs/keys.md's table
// of each layout (header "| classic key |", "| malibu key |") lists exactly
// the keys the layout's hotkey table binds and the menu key, each with the
// action the code binds to it; its menu table ("| menu row |") lists exactly
// the menu's rows, each with the text the panel shows with the built-in
// defaults and the action Left and Right take on it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "beat/bounce_settings.h"
#include "tests/docs/doc_tables.h"
#include "tests/support/ini_reads.h"
#include "ui/hotkeys.h"
#include "ui/menu_manager.h"
#include "ui/menu_panel.h"
#include "ui/menu_rules.h"
#include "ui/menu_state.h"

namespace {

using doc_tables::Table;

// The keys' names as the keyboard shows them.
std::string KeyName(int virtualKey) {
  // The function keys from 0x70 through 0x7B are named "F1" through "F12" (0x70 - 0x70 + 1 gives
  // "F1"), so these names match the backticked key cells of the reference.
  if (virtualKey >= 0x70 && virtualKey <= 0x7B) return "F" + std::to_string(virtualKey - 0x70 + 1);
  switch (virtualKey) {
    case 0x21: return "Page Up";
    case 0x22: return "Page Down";
    case 0x23: return "End";
    case 0x24: return "Home";
    default: return "key 0x" + std::to_string(virtualKey);
  }
}

// How the reference words each action: an action cell begins with it. An
// action without wording here fails the test, so a new one is documented.
std::string HotkeyWording(ui::HotkeyAction a) {
  using A = ui::HotkeyAction;
  switch (a) {
    case A::None: return "the in-game menu";
    case A::ToggleBounce: return "cars and cutscene objects bounce on or off";
    case A::Reload: return "reads `Quorlatine.ini` again";
    case A::TempoUp: return "tempo up 5 BPM";
    case A::TempoDown: return "tempo down 5 BPM";
    case A::AmplitudeUp: return "bounce depth up 0.025";
    case A::AmplitudeDown: return "bounce depth down 0.025";
    case A::OtherVehicles: return "bikes, boats, helicopters and planes bounce on or off";
    case A::BeatMark: return "the beat mark";
    case A::AllPeople: return "every ped bounces on or off";
    case A::Vegetation: return "plants bounce on or off";
    case A::Buildings: return "building parts bounce on or off";
    case A::StreetObjects: return "street objects bounce on or off";
    case A::DjMode: return "DJ mode on or off";
    // The fallback names the action's number, so a failing row says which action still needs
    // wording.
    default: return "(no wording for action " + std::to_string(static_cast<int>(a)) + ")";
  }
}

// The rows that toggle reuse the hotkey wording, so the menu table and the layout tables describe
// the same action in the same words.
std::string RowWording(ui::MenuRowAction a) {
  using A = ui::MenuRowAction;
  switch (a) {
    case A::OpenMusicPicker: return "closes the menu and opens the music tool's file picker";
    case A::ToggleBounce: return HotkeyWording(ui::HotkeyAction::ToggleBounce);
    case A::ToggleOtherVehicles: return HotkeyWording(ui::HotkeyAction::OtherVehicles);
    case A::ToggleAllPeople: return HotkeyWording(ui::HotkeyAction::AllPeople);
    case A::ToggleVegetation: return HotkeyWording(ui::HotkeyAction::Vegetation);
    case A::ToggleBuildings: return HotkeyWording(ui::HotkeyAction::Buildings);
    case A::ToggleStreetObjects: return HotkeyWording(ui::HotkeyAction::StreetObjects);
    // One row takes both Left and Right, so its wording names both directions.
    case A::Amplitude: return "bounce depth down (Left) or up (Right) 0.025";
    case A::Tempo: return "tempo down (Left) or up (Right) 5 BPM";
    case A::ToggleDjMode: return HotkeyWording(ui::HotkeyAction::DjMode);
    case A::CycleFreeCamera: return "the free camera's next state";
    case A::Reload: return HotkeyWording(ui::HotkeyAction::Reload);
    case A::Close: return "closes the menu";
    default: return "(no wording for row action " + std::to_string(static_cast<int>(a)) + ")";
  }
}

// An action cell must contain this phrase exactly when the row repeats while held; MenuDifferences
// reports a mismatch either way.
constexpr const char* kRepeats = "held, it repeats";

// rfind from position 0 can only match at the start, so this is a prefix test; an empty prefix
// always matches.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The pointer points into `tables`, so it is only valid while that vector lives. nullptr means no
// table's first header cell matches.
const Table* TableHeaded(const std::vector<Table>& tables, const std::string& first) {
  for (const Table& t : tables)
    if (!t.header.empty() && t.header[0] == first) return &t;
  return nullptr;
}

// A layout's table against the code: the keys both ways, and each key's action.
std::string LayoutDifferences(const Table& doc, std::span<const ui::HotkeyRow> table) {
  // Assignment overwrites, so if the hotkey table binds a key twice, the last row's wording is the
  // one compared.
  std::map<std::string, std::string> code;  // key name -> wording
  for (const ui::HotkeyRow& row : table) code[KeyName(row.virtualKey)] = HotkeyWording(row.action);
  // emplace leaves an existing entry alone, so a hotkey row on the menu key keeps its own wording.
  code.emplace(KeyName(ui::kMenuKey), HotkeyWording(ui::HotkeyAction::None));
  std::string problems;
  std::set<std::string> listed;
  for (const std::vector<std::string>& cells : doc.rows) {
    std::string key;
    // A row needs at least three cells, and the first must be a single code span. "| F3 | x | |"
    // splits into "F3", "x" and "" and fails here because F3 has no backticks.
    if (cells.size() < 3 || !doc_tables::CodeSpan(cells[0], key)) {
      problems += "a row without its key in backticks\n";
      continue;
    }
    // A repeated key is reported and is still compared against its binding below.
    if (!listed.insert(key).second) problems += key + " is listed twice\n";
    const auto it = code.find(key);
    if (it == code.end())
      problems += key + " is listed but not bound\n";
    else if (!StartsWith(cells[1], it->second))
      problems += key + ": the code binds \"" + it->second + "\", the doc says \"" + cells[1] + "\"\n";
  }
  // This is the other direction. The map iterates in name order, so these messages follow the row
  // messages, sorted by key name.
  for (const auto& [key, wording] : code)
    if (!listed.count(key)) problems += key + " is bound (" + wording + ") but not listed\n";
  return problems;
}

// The panel's values with the built-in defaults, the classic keys and the
// free camera installed on foot and in vehicles.
ui::MenuRowValues DefaultRowValues() {
  // Starts from empty row values and the default bounce settings, then marks the free camera as
  // installed in both places, so its row shows that state.
  ui::MenuRowValues v = ui::WithBounceSettings({}, beat::BounceSettings{});
  v.freeCamera.on = true;
  v.freeCamera.vehicleOn = true;
  return v;
}

std::string MenuDifferences(const Table& doc) {
  std::string problems;
  std::set<int> listed;
  const ui::MenuRowValues values = DefaultRowValues();
  for (const std::vector<std::string>& cells : doc.rows) {
    std::string shows;
    if (cells.size() < 4 || !doc_tables::CodeSpan(cells[1], shows)) {
      problems += "a row without its text in backticks\n";
      continue;
    }
    // The round trip rejects any cell that is not a plain decimal. For example, "x" parses as 0
    // and prints as "0", and "07" prints as "7", so neither matches its cell.
    const int row = std::atoi(cells[0].c_str());
    if (std::to_string(row) != cells[0] || row < 0 || row >= ui::kMenuRowCount) {
      problems += "row \"" + cells[0] + "\" is no row of the menu\n";
      continue;
    }
    if (!listed.insert(row).second) problems += "row " + cells[0] + " is listed twice\n";
    // FormatMenuRow fills a buffer of the panel's row width, and the buffer is compared as a C
    // string.
    char text[ui::kMenuRowTextChars];
    ui::FormatMenuRow(row, values, text, sizeof(text));
    if (shows != text) problems += "row " + cells[0] + " shows \"" + text + "\", the doc says \"" + shows + "\"\n";
    // With both flags false, the result is the action a single Left or Right press takes.
    const std::string wording = RowWording(ui::RowActionFor(row, false, false));
    if (!StartsWith(cells[2], wording))
      problems += "row " + cells[0] + ": Left and Right " + wording + ", the doc says \"" + cells[2] + "\"\n";
    // With the first flag true, any action other than None counts as the row repeating while held.
    const bool repeats = ui::RowActionFor(row, true, false) != ui::MenuRowAction::None;
    if (repeats != (cells[2].find(kRepeats) != std::string::npos))
      problems +=
          "row " + cells[0] + (repeats ? " repeats while held" : " does not repeat") + ", the doc says otherwise\n";
  }
  // Rows the doc leaves out are reported here. In the fault test only rows 0, 7 and 12 are listed,
  // so row 1 is among them.
  for (int row = 0; row < ui::kMenuRowCount; ++row)
    if (!listed.count(row)) problems += "row " + std::to_string(row) + " is not listed\n";
  return problems;
}

std::vector<Table> KeysDocTables() {
  // The path is joined by literal concatenation. EXPECT is used because an ASSERT cannot return
  // from a function that returns a value; an empty text yields no tables, so the callers' ASSERTs
  // stop the test.
  const std::string text = testing_support::ReadWholeTextFile(QL_SOURCE_DIR "/docs/keys.md");
  EXPECT_FALSE(text.empty()) << "no docs/keys.md";
  return doc_tables::TablesOf(text);
}

}  // namespace

TEST(KeysReference, EachLayoutListsExactlyTheKeysItBindsWithTheirActions) {
  const std::vector<Table> tables = KeysDocTables();
  // Both tables are looked up before the assert, so a single message covers either one missing.
  const Table* classic = TableHeaded(tables, "classic key");
  const Table* malibu = TableHeaded(tables, "malibu key");
  ASSERT_TRUE(classic && malibu) << "docs/keys.md needs a \"classic key\" and a \"malibu key\" table";
  // Each layout is compared with its own hotkey array, and each gets the menu key added.
  EXPECT_EQ(LayoutDifferences(*classic, ui::kClassicHotkeys), "");
  EXPECT_EQ(LayoutDifferences(*malibu, ui::kMalibuHotkeys), "");
}

TEST(KeysReference, TheMenuTableListsEveryRowAsThePanelShowsIt) {
  const std::vector<Table> tables = KeysDocTables();
  const Table* menu = TableHeaded(tables, "menu row");
  ASSERT_TRUE(menu) << "docs/keys.md needs a \"menu row\" table";
  EXPECT_EQ(MenuDifferences(*menu), "");
}

// The comparisons name each way a table can be wrong.
TEST(KeysReference, DifferencesNameEachFault) {
  // The fenced "menu row" header is not a table, and the blank line ends the first table, so
  // exactly two tables result.
  const std::vector<Table> tables = doc_tables::TablesOf(
      "| malibu key | action | written |\n|---|---|---|\n"
      "| `F4` | plants bounce on or off | x |\n| `F11` | the in-game menu | |\n| `F11` | the in-game menu | |\n"
      "| `F9` | the beat mark | |\n| F3 | x | |\n\n"
      "```\n| menu row | shows |\n```\n"
      "| menu row | shows | Left or Right | written |\n|---|---|---|---|\n"
      "| 0 | `Choose music file...` | closes the menu and opens the music tool's file picker | |\n"
      "| 7 | `Amplitude: - 0.200 +` | bounce depth down (Left) or up (Right) 0.025 | |\n"
      "| 12 | `Shut` | closes the menu; held, it repeats | |\n| 13 | `x` | y | |\n");
  ASSERT_EQ(tables.size(), 2u);
  // Messages follow the doc's row order (F4 wrong wording, F11 twice, F9 not bound, F3 without
  // backticks), then the bound keys that are missing, here F10.
  EXPECT_EQ(LayoutDifferences(tables[0], ui::kMalibuHotkeys),
            "F4: the code binds \"cars and cutscene objects bounce on or off\", the doc says \"plants bounce on or "
            "off\"\nF11 is listed twice\nF9 is listed but not bound\na row without its key in backticks\n"
            "F10 is bound (the beat mark) but not listed\n");
  const std::string menu = MenuDifferences(tables[1]);
  // The checks search for substrings because the full message also lists every row the doc omits.
  EXPECT_NE(menu.find("row 7 repeats while held"), std::string::npos) << menu;
  EXPECT_NE(menu.find("row 12 shows \"Close\""), std::string::npos) << menu;
  // Row 12's cell claims it repeats, but the code gives it no repeating action.
  EXPECT_NE(menu.find("row 12 does not repeat"), std::string::npos) << menu;
  EXPECT_NE(menu.find("row \"13\" is no row"), std::string::npos) << menu;
  EXPECT_NE(menu.find("row 1 is not listed"), std::string::npos) << menu;
  // Row 0 matches the code in text, action and repeat, so no message names it.
  EXPECT_EQ(menu.find("row 0"), std::string::npos) << menu;
}
