#include "game/combat/weapon_records.h"

#include <cstdint>
#include <random>

namespace bw {

std::string NewGuidText() {
    // Identifiers are not part of the battle's determinism: a generator of their own keeps the
    // game's random streams untouched.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    uint64_t hi = rng(), lo = rng();
    hi = (hi & ~uint64_t(0xF000)) | uint64_t(0x4000);              // version 4
    lo = (lo & ~(uint64_t(0xC) << 60)) | (uint64_t(0x8) << 60);    // variant 10xx
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    auto put = [&](uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; i--) out.push_back(hex[(v >> (4 * i)) & 0xF]);
    };
    put(hi >> 32, 8);
    out.push_back('-');
    put(hi >> 16, 4);
    out.push_back('-');
    put(hi, 4);
    out.push_back('-');
    put(lo >> 48, 4);
    out.push_back('-');
    put(lo, 12);
    return out;
}

Weapon::Weapon() : Id(NewGuidText()) {}

REGISTER_RECORD(Weapon, Fields(Id, DisplayName, Description, Group, Space, Image, Drop));
REGISTER_COMPONENT(WeaponIdentifier, Fields(Weapon));

}  // namespace bw
