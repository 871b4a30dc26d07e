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

// Why a printer's day is taken in its IAT mode. One rule for every command and both windows, so
// that one printer's day gets the same mode, and the same stores, whatever runs it: a mode given
// for the run (--iat; the IAT option the operator set on the form) wins, else the mode kept for
// the printer, else the default, rounding. A chain's stores file may name a printer's or a
// store's mode (StoresFile); a journaled run is undone in its own mode (Journal).
enum class IatSource { Given, Kept, Default, StoresFile, Journal };

struct IatChoice {
    IatMode mode = IatMode::Rounding;
    IatSource source = IatSource::Default;
    friend bool operator==(const IatChoice&, const IatChoice&) = default;
};

constexpr IatChoice chooseIatMode(std::optional<IatMode> given, std::optional<IatMode> kept) {
    if (given)
        return {*given, IatSource::Given};
    if (kept)
        return {*kept, IatSource::Kept};
    return {IatMode::Rounding, IatSource::Default};
}

// "given", "kept", "default", "stores-file", "journal": for programs.
constexpr const char* iatSourceName(IatSource source) {
    switch (source) {
        case IatSource::Given:
            return "given";
        case IatSource::Kept:
            return "kept";
        case IatSource::Default:
            break;
        case IatSource::StoresFile:
            return "stores-file";
        case IatSource::Journal:
            return "journal";
    }
    return "default";
}

// Why, as a person reads it beside the mode; `given` is what gave the mode for the run ("dado em
// --iat", "escolhido na tela").
constexpr const char* iatSourceWords(IatSource source, const char* given) {
    switch (source) {
        case IatSource::Given:
            return given;
        case IatSource::Kept:
            return "modo guardado para esta impressora";
        case IatSource::Default:
            break;
        case IatSource::StoresFile:
            return "do arquivo de lojas";
        case IatSource::Journal:
            return "o da execução do diário";
    }
    return "padrão, sem modo guardado para esta impressora";
}

}  // namespace conferez
