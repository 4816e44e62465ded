// The key name table.
#include "engine/input/input_state.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace bw::input {
namespace {

// Builds one fixed list of key names and turns names into indices and back. An index is a name's
// place in the order they are appended here, so a is 0, z is 25 and the digit 0 is 26; the input
// state indexes its key array by the same numbers. Lookups by name go through a sorted copy, built
// with the list on first use.
std::vector<std::string> BuildNames() {
    std::vector<std::string> n;
    for (char c = 'a'; c <= 'z'; ++c) n.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) n.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) n.push_back(std::string("[") + c + "]");
    for (int i = 1; i <= 12; ++i) n.push_back("f" + std::to_string(i));
    for (const char* s : {"space", "return", "enter", "escape", "tab", "backspace", "delete", "insert", "home",
                          "end", "page up", "page down", "up", "down", "left", "right", "left shift",
                          "right shift", "left ctrl", "right ctrl", "left alt", "right alt", "left cmd",
                          "right cmd", "caps lock", "-", "=", "[", "]", ";", "'", ",", ".", "/", "\\", "`",
                          "[+]", "[-]", "[*]", "[/]", "[.]", "back"})
        n.emplace_back(s);
    return n;
}

struct Table {
    std::vector<std::string> names;
    // The views point into names, so names must not change once this is filled.
    std::vector<std::pair<std::string_view, int>> sorted;
    Table() : names(BuildNames()) {
        for (size_t i = 0; i < names.size(); ++i) sorted.emplace_back(names[i], int(i));
        std::sort(sorted.begin(), sorted.end());
    }
};

const Table& Keys() {
    static const Table t;
    return t;
}

}  // namespace

// lower_bound finds the first entry not less than the name, so an unknown name still lands
// somewhere and must be compared.
int KeyIndex(std::string_view name) {
    const auto& s = Keys().sorted;
    auto it = std::lower_bound(s.begin(), s.end(), name, [](const auto& e, std::string_view n) { return e.first < n; });
    return it != s.end() && it->first == name ? it->second : -1;
}
int KeyCount() { return int(Keys().names.size()); }
// There is no range check: the -1 of KeyIndex must not reach this.
std::string_view KeyName(int index) { return Keys().names[size_t(index)]; }

}  // namespace bw::input
