// The map file's parser and writers. An instance is read and written as one record of 35
// little-endian words in the file's order, so the two directions share one layout.
#include "show/MapFile.h"

#include <cmath>
#include <cstring>

#include "show/ByteReader.h"

namespace {

// One instance entry exactly as the file stores it.
struct InstanceRecord {
    D3DXVECTOR3 position;
    float size;
    D3DXMATRIX orientation;
    float fogStart;
    float fogEnd;
    float cullDistance;
    float animationTime;
    std::int32_t reserved1;
    std::int32_t keepOwnHeight;
    float animationSpeed;
    D3DXVECTOR3 trackOffset;
    std::int32_t trackIndex;
    std::int32_t trackStartPoint;
    std::int32_t cameraFollows;
    std::int32_t reserved2;
    std::int32_t modelSlot;
};
// 12 + 4 + 64 + 16 + 12 + 12 + 20 bytes make 140. Members of 4-byte words leave no padding, so the
// struct can be copied to and from the file whole; a member added, dropped or widened breaks the
// format and stops here.
static_assert(sizeof(InstanceRecord) == MapFile::kInstanceBytes);

// Every word but the two integers at 24 and 25 and the five after 29 is a float.
bool RecordFinite(const InstanceRecord& r) {
    float words[sizeof r / sizeof(float)];
    // Copying the words out lets the whole record be tested in one loop without reading the struct
    // through a float pointer. Position starts at word 0, orientation at 4, fogStart at 20,
    // animationSpeed at 26, and trackOffset ends at 29.
    std::memcpy(words, &r, sizeof words);
    for (int w = 0; w < 30; ++w)
        if ((w < 24 || w > 25) && !std::isfinite(words[w])) return false;
    return true;
}

// Hands each stored field of the record with the instance's field of the same name to copy,
// which moves it one way or the other.
template <typename Record, typename Instance, typename Copy> void PairFields(Record& r, Instance& i, Copy copy) {
    // Pairing by name is needed because ObjectInstance keeps these fields in another order and has
    // more of them, so a plain memory copy would mix them up. A stored field must be listed here
    // to travel in either direction.
    copy(r.position, i.position);
    copy(r.size, i.size);
    copy(r.orientation, i.orientation);
    copy(r.fogStart, i.fogStart);
    copy(r.fogEnd, i.fogEnd);
    copy(r.cullDistance, i.cullDistance);
    copy(r.animationTime, i.animationTime);
    copy(r.reserved1, i.reserved1);
    copy(r.keepOwnHeight, i.keepOwnHeight);
    copy(r.animationSpeed, i.animationSpeed);
    copy(r.trackOffset, i.trackOffset);
    copy(r.trackIndex, i.trackIndex);
    copy(r.trackStartPoint, i.trackStartPoint);
    copy(r.cameraFollows, i.cameraFollows);
    copy(r.reserved2, i.reserved2);
    copy(r.modelSlot, i.modelSlot);
}

ObjectInstance InstanceOf(const InstanceRecord& r) {
    // Fields the file does not hold, such as boundingRadius, currentKeyPoint and active, keep the
    // defaults of ObjectInstance.
    ObjectInstance i;
    PairFields(r, i, [](const auto& stored, auto& field) { field = stored; });
    return i;
}

InstanceRecord RecordOf(const ObjectInstance& i) {
    // The record starts uninitialised; PairFields sets all 35 words, so no stray memory reaches
    // the file.
    InstanceRecord r;
    PairFields(r, i, [](auto& stored, const auto& field) { stored = field; });
    return r;
}

// Both names are bounded by their 100-byte arrays, and the && chain stops at the first read that
// fails, so the fields after it keep their defaults.
bool ReadModel(ByteReader& in, MapModel* model) {
    return in.ReadName(model->meshFile, sizeof model->meshFile) &&
           in.ReadName(model->animationFile, sizeof model->animationFile) && in.ReadI32(model->alphaReference);
}

// A count in 0..limit; a negative or larger one is a file that is not a map.
bool ReadLimited(ByteReader& in, std::int32_t limit, std::int32_t* count) {
    return in.ReadI32(*count) && *count >= 0 && *count <= limit;
}

bool ReadInstances(ByteReader& in, std::int32_t models, std::vector<ObjectInstance>* instances) {
    std::int32_t count = 0;
    if (!ReadLimited(in, MapFile::kMaxInstances, &count)) return false;
    // The whole list must be present before the first record is read: 200 instances need 28000
    // bytes. The 64-bit product keeps the comparison free of overflow.
    if (static_cast<std::uint64_t>(count) * MapFile::kInstanceBytes > in.Remaining()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        InstanceRecord record;
        // The float check comes before the slot check, so one non-finite value refuses the whole
        // file even in an instance that would be left out.
        if (!in.ReadBytes(&record, sizeof record) || !RecordFinite(record)) return false;
        // A left-out instance does not fail the file. Later ones move up, so an instance's place
        // in the vector can differ from its place in the file.
        if (record.modelSlot >= 0 && record.modelSlot < models) instances->push_back(InstanceOf(record));
    }
    return true;
}

// Copies the value's bytes as they lie in memory, which gives the file's little-endian order on
// the Windows target. It suits only types without padding or pointers, such as the 32-bit integers
// and InstanceRecord passed here.
template <typename T> void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

void AppendName(std::vector<std::uint8_t>& bytes, const char* name, std::size_t capacity) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(name);
    // At most capacity - 1 characters are taken, 99 for a 100-byte array, so the name and its
    // terminator fit the same array when read back. An array without a terminator is cut there
    // instead of being read past its end.
    bytes.insert(bytes.end(), first, first + strnlen(name, capacity - 1));
    bytes.push_back(0);
}

} // namespace

// Everything is read into a local MapFile that is moved to the caller only after the last check,
// which is why each early return leaves *map as it was.
bool ParseMapFile(const void* data, std::uint32_t size, MapFile* map) {
    ByteReader in(data, size);
    MapFile parsed;
    std::int32_t models = 0;
    if (!ReadLimited(in, MapFile::kMaxModels, &models)) return false;
    parsed.models.resize(static_cast<std::size_t>(models));
    for (MapModel& model : parsed.models)
        if (!ReadModel(in, &model)) return false;
    if (!ReadInstances(in, models, &parsed.instances)) return false;
    *map = std::move(parsed);
    return true;
}

// The limits are not checked here: more than 50 models or 200 instances, or a non-finite float,
// give bytes that ParseMapFile refuses. Two models with empty names and one instance take 4 + 2 *
// 6 + 4 + 140 = 160 bytes.
std::vector<std::uint8_t> MapFileBytes(std::span<const MapModel> models, std::span<const ObjectInstance> instances) {
    std::vector<std::uint8_t> bytes;
    Append(bytes, static_cast<std::int32_t>(models.size()));
    for (const MapModel& model : models) {
        AppendName(bytes, model.meshFile, sizeof model.meshFile);
        AppendName(bytes, model.animationFile, sizeof model.animationFile);
        Append(bytes, model.alphaReference);
    }
    Append(bytes, static_cast<std::int32_t>(instances.size()));
    for (const ObjectInstance& instance : instances) Append(bytes, RecordOf(instance));
    return bytes;
}

// Values follow the order of InstanceRecord, not of ObjectInstance, so a change to the record's
// order has to be repeated here by hand.
void WriteMapText(std::ostream& out, std::span<const MapModel> models, std::span<const ObjectInstance> instances) {
    out << models.size() << '\n';
    for (const MapModel& model : models)
        out << model.meshFile << '\n' << model.animationFile << '\n' << model.alphaReference << '\n';
    out << instances.size() << '\n';
    for (const ObjectInstance& i : instances) {
        out << i.position.x << ' ' << i.position.y << ' ' << i.position.z << '\n' << i.size << '\n';
        for (int row = 0; row < 4; ++row)
            out << i.orientation(row, 0) << ' ' << i.orientation(row, 1) << ' ' << i.orientation(row, 2) << ' '
                << i.orientation(row, 3) << '\n';
        out << i.fogStart << ' ' << i.fogEnd << '\n'
            << i.cullDistance << '\n'
            << i.animationTime << '\n'
            << i.reserved1 << '\n'
            << i.keepOwnHeight << '\n'
            << i.animationSpeed << '\n'
            << i.trackOffset.x << ' ' << i.trackOffset.y << ' ' << i.trackOffset.z << '\n'
            << i.trackIndex << ' ' << i.trackStartPoint << '\n'
            << i.cameraFollows << '\n'
            << i.reserved2 << '\n'
            << i.modelSlot << '\n'
            << '\n';
    }
}
