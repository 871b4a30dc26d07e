#pragma once

#include <optional>
#include <string_view>

namespace conferez {

// How a fiscal printer brings each item amount to two decimals: rounding (Daruma) or truncation
// (Bematech).
enum class IatMode { Rounding, Truncation };

struct IatModeNames {
    IatMode mode;
    const char* name;          // as a person and a program read it: the journal, the settings, JSON
    const char* caption;       // as the window's radio group writes it
    const char* abbreviation;  // after a total's caption in a column heading
};

// Rounding first: the order of the window's radio items and of every table of both modes.
inline constexpr IatModeNames kIatModeNames[] = {
    {IatMode::Rounding, "arredondamento", "Arredondamento", "arr."},
    {IatMode::Truncation, "truncamento", "Truncamento", "trunc."},
};
inline constexpr IatMode kIatModes[] = {IatMode::Rounding, IatMode::Truncation};

constexpr const IatModeNames& iatModeNames(IatMode mode) {
    return kIatModeNames[mode == IatMode::Rounding ? 0 : 1];
}

// "arredondamento" or "truncamento".
constexpr const char* iatName(IatMode mode) {
    return iatModeNames(mode).name;
}

// "Arredondamento" or "Truncamento".
constexpr const char* iatCaption(IatMode mode) {
    return iatModeNames(mode).caption;
}

// "arr." or "trunc.".
constexpr const char* iatAbbreviation(IatMode mode) {
    return iatModeNames(mode).abbreviation;
}

// The mode `name` spells as iatName writes it; none for any other text.
constexpr std::optional<IatMode> iatModeNamed(std::string_view name) {
    for (const IatModeNames& names : kIatModeNames) {
        if (name == names.name)
            return names.mode;
    }
    return std::nullopt;
}

// The number a mode is kept as where a program stores numbers (the settings' kept modes):
// 0 rounding, 1 truncation; any number but 0 reads as truncation.
constexpr int iatNumber(IatMode mode) {
    return mode == IatMode::Rounding ? 0 : 1;
}
constexpr IatMode iatModeOfNumber(int number) {
    return number == 0 ? IatMode::Rounding : IatMode::Truncation;
}

constexpr IatMode otherIatMode(IatMode mode) {
    return mode == IatMode::Rounding ? IatMode::Truncation : IatMode::Rounding;
}

}  // namespace conferez
