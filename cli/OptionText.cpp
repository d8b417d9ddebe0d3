/*
 * Turns an option's state into the short text shown for it. ByteText wraps a bare byte in a
 * made-up state and passes it to ValueText, so both show a byte by the same rules.
 */
#include "OptionText.h"

#include <utility>

namespace kesp::cli {

std::string FilterText(const kesp::ViewFilter& filter) {
    std::string text;
    // The names keep this fixed order: own and enemy set, allied not, gives "own,enemy".
    for (const auto& [set, name] : {std::pair{filter.myPlane, "own"}, {filter.allied, "allied"}, {filter.enemy, "enemy"}})
        if (set) {
            if (!text.empty()) text += ',';
            text += name;
        }
    return text.empty() ? "none" : text;
}

// The order of the checks matters: decoding comes last, once the missing, unknown, empty and
// stored cases have returned.
std::string ValueText(const kesp::OptionState& state) {
    if (state.value.shape == kesp::ValueShape::Missing) return "no value";
    if (state.unknownValue()) return kesp::QuotedByte(state.value.byte);
    if (state.value.shape == kesp::ValueShape::Empty) return "\"\"";
    if (!state.stored.empty())
        return "\"" + state.stored + (state.stored.back() == '"' ? "" : "...");
    if (state.entry->encoding == kesp::Encoding::Flag) return kesp::DecodeFlag(state.value.byte) ? "on" : "off";
    return FilterText(kesp::FilterFromDigit(kesp::DecodeDigit(state.value.byte)));
}

std::string ByteText(const kesp::Entry& entry, unsigned char byte) {
    kesp::OptionState state;
    state.entry = &entry;
    state.markerPosition = 0;
    state.value = {kesp::ValueShape::SingleCharacter, byte};
    return ValueText(state);
}

}  // namespace kesp::cli
