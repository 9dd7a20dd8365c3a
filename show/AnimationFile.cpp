// Reading the animation file with every count checked against the bytes.
#include "show/AnimationFile.h"

#include <cstring>

#include "show/ByteReader.h"

namespace {

// ParseAnimationFile takes one ByteReader straight through the bytes: header first, then for each
// bone its position keys, its rotation keys and the KeysUsable check. The order of calls is the
// file's layout, since the reader only moves forward. The first failure returns at once and leaves
// file partly filled, so its contents count only after true.
constexpr char kMagic[4] = {'e', 's', 'a', '\0'};
// Bytes on disk: an i32 time and three floats make 4 + 3 * 4 = 16; a rotation's fourth float makes
// 20.
constexpr std::uint32_t kPositionKeyBytes = 16;
constexpr std::uint32_t kRotationKeyBytes = 20;

bool ReadPositionKeys(ByteReader& in, std::vector<PositionKey>& keys) {
    std::int32_t count = 0;
    // Checked before the resize, so a corrupt count cannot force a huge allocation. A count of 0
    // passes here and is refused by KeysUsable.
    if (!in.ReadCount(count, kPositionKeyBytes)) return false;
    keys.resize(count);
    for (PositionKey& k : keys)
        if (!(in.ReadI32(k.time) && in.ReadF32(k.x) && in.ReadF32(k.y) && in.ReadF32(k.z))) return false;
    return true;
}

bool ReadRotationKeys(ByteReader& in, std::vector<RotationKey>& keys) {
    std::int32_t count = 0;
    if (!in.ReadCount(count, kRotationKeyBytes)) return false;
    keys.resize(count);
    for (RotationKey& k : keys)
        if (!(in.ReadI32(k.time) && in.ReadF32(k.rotation.x) && in.ReadF32(k.rotation.y) &&
              in.ReadF32(k.rotation.z) && in.ReadF32(k.rotation.w)))
            return false;
    return true;
}

// The pose blends between neighbouring position keys by their time difference, so the
// times must rise; position and rotation keys pair up one to one.
bool KeysUsable(const BoneKeys& bone) {
    const std::vector<PositionKey>& p = bone.positionKeys;
    if (p.empty() || p.size() != bone.rotationKeys.size()) return false;
    for (std::size_t i = 1; i < p.size(); ++i)
        if (p[i].time <= p[i - 1].time) return false;
    return true;
}

} // namespace

bool ParseAnimationFile(const void* bytes, std::uint32_t size, std::int32_t boneCount, AnimationFile& file) {
    ByteReader in(bytes, size);
    char magic[4];
    std::uint16_t version = 0;
    if (!in.ReadBytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;
    if (!in.ReadU16(version) || version != kAnimationFileVersion) return false;
    if (!in.ReadI32(file.length) || !in.ReadI32(file.interval)) return false;
    if (file.length <= 0 || file.interval <= 0) return false;
    // A bone takes at least its two i32 counts, 8 bytes, so 3 bones need 24 bytes left. The 64-bit
    // product cannot overflow.
    if (boneCount < 0 || static_cast<std::uint64_t>(boneCount) * 8 > in.Remaining()) return false;
    file.bones.resize(boneCount);
    for (BoneKeys& bone : file.bones)
        if (!ReadPositionKeys(in, bone.positionKeys) || !ReadRotationKeys(in, bone.rotationKeys) ||
            !KeysUsable(bone))
            return false;
    return true;
}
