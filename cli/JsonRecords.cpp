/*
 * Builds JSON values for a track's name, a failure and one option, without keeping state between
 * calls. ErrorJson extends the document PathJson starts, and ordered_json keeps keys in the order
 * they are added, so the path stays first.
 */
#include "JsonRecords.h"

#include <cstdio>

#include "Printable.h"
#include "kesp/FileError.h"

namespace kesp::cli {

nlohmann::ordered_json PathJson(const std::string& track) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    if (IsUtf8(track)) {
        document["path"] = track;
        return document;
    }
    std::string hex;
    for (unsigned char byte : track) {
        // Two digits and the closing NUL. The byte is unsigned, so 0xE9 gives "e9" and not a
        // sign-extended number too long for the array.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    document["path"] = nullptr;
    document["pathBytes"] = hex;
    return document;
}

nlohmann::ordered_json ErrorJson(const std::string& track, const std::string& message) {
    nlohmann::ordered_json document = PathJson(track);
    document["error"] = kesp::AsSentence(message);
    return document;
}

nlohmann::ordered_json OptionJson(const kesp::OptionState& state) {
    using json = nlohmann::ordered_json;
    // A marker can be found with no value after it; then `position` is a number while `valueByte`
    // is null.
    const bool hasValue = state.found() && state.value.shape != kesp::ValueShape::Missing;
    json option = {{"found", state.found()}};
    option["position"] = state.found() ? json(state.markerPosition) : json(nullptr);
    option["valueByte"] = hasValue ? json(state.value.byte) : json(nullptr);
    if (!state.knownValue()) {
        option["value"] = nullptr;
    } else if (state.entry->encoding == kesp::Encoding::Flag) {
        option["value"] = kesp::DecodeFlag(state.value.byte);
    } else {
        const kesp::ViewFilter filter = kesp::FilterFromDigit(kesp::DecodeDigit(state.value.byte));
        option["value"] = {{"own", filter.myPlane}, {"allied", filter.allied}, {"enemy", filter.enemy}};
    }
    option["editable"] = state.editable();
    // An option that was not found is told by `found` alone and gets no `reason` key.
    if (state.found() && !state.editable()) option["reason"] = state.whyNotEditable;
    return option;
}

}  // namespace kesp::cli
