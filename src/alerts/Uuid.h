#pragma once
// A 128-bit identity written in its canonical text form: upper-case hexadecimal in groups of 8-4-4-4-12.
// New ones are random (version 4) from the kernel's random source.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    static Uuid random();
    // Accepts the hyphenated form in either case; absent for anything else.
    static std::optional<Uuid> fromString(std::string_view text);
    std::string text() const;  // upper case

    bool operator==(const Uuid&) const = default;
};

}  // namespace vt
