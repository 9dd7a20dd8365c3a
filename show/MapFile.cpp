// The map file's parser and writers. An instance is read and written as one record of 35
// little-endian words in the file's order, so the two directions share one layout.
#include "show/MapFile.h"

#include <cmath>
#include <cstring>

#include "show/ByteReader.h"

namespace {

// One instance entry exactly as the file stores it.
struct InstanceRecord {
    float position[3];
    float size;
    float orientation[16];
    float fogStart;
    float fogEnd;
    float cullDistance;
    float animationTime;
    std::int32_t reserved1;
    std::int32_t keepOwnHeight;
    float animationSpeed;
    float trackOffset[3];
    std::int32_t trackIndex;
    std::int32_t trackStartPoint;
    std::int32_t cameraFollows;
    std::int32_t reserved2;
    std::int32_t modelSlot;
};
static_assert(sizeof(InstanceRecord) == MapFile::kInstanceBytes);

// Every word but the two integers at 24 and 25 and the five after 29 is a float.
bool RecordFinite(const InstanceRecord& r) {
    float words[sizeof r / sizeof(float)];
    std::memcpy(words, &r, sizeof words);
    for (int w = 0; w < 30; ++w)
        if ((w < 24 || w > 25) && !std::isfinite(words[w])) return false;
    return true;
}

ObjectInstance InstanceOf(const InstanceRecord& r) {
    ObjectInstance i;
    i.position = D3DXVECTOR3(r.position[0], r.position[1], r.position[2]);
    i.size = r.size;
    std::memcpy(&i.orientation, r.orientation, sizeof r.orientation);
    i.fogStart = r.fogStart;
    i.fogEnd = r.fogEnd;
    i.cullDistance = r.cullDistance;
    i.animationTime = r.animationTime;
    i.reserved1 = r.reserved1;
    i.keepOwnHeight = r.keepOwnHeight;
    i.animationSpeed = r.animationSpeed;
    i.trackOffset = D3DXVECTOR3(r.trackOffset[0], r.trackOffset[1], r.trackOffset[2]);
    i.trackIndex = r.trackIndex;
    i.trackStartPoint = r.trackStartPoint;
    i.cameraFollows = r.cameraFollows;
    i.reserved2 = r.reserved2;
    i.modelSlot = r.modelSlot;
    return i;
}

InstanceRecord RecordOf(const ObjectInstance& i) {
    InstanceRecord r;
    r.position[0] = i.position.x;
    r.position[1] = i.position.y;
    r.position[2] = i.position.z;
    r.size = i.size;
    std::memcpy(r.orientation, &i.orientation, sizeof r.orientation);
    r.fogStart = i.fogStart;
    r.fogEnd = i.fogEnd;
    r.cullDistance = i.cullDistance;
    r.animationTime = i.animationTime;
    r.reserved1 = i.reserved1;
    r.keepOwnHeight = i.keepOwnHeight;
    r.animationSpeed = i.animationSpeed;
    r.trackOffset[0] = i.trackOffset.x;
    r.trackOffset[1] = i.trackOffset.y;
    r.trackOffset[2] = i.trackOffset.z;
    r.trackIndex = i.trackIndex;
    r.trackStartPoint = i.trackStartPoint;
    r.cameraFollows = i.cameraFollows;
    r.reserved2 = i.reserved2;
    r.modelSlot = i.modelSlot;
    return r;
}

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
    if (static_cast<std::uint64_t>(count) * MapFile::kInstanceBytes > in.Remaining()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        InstanceRecord record;
        if (!in.ReadBytes(&record, sizeof record) || !RecordFinite(record)) return false;
        if (record.modelSlot >= 0 && record.modelSlot < models) instances->push_back(InstanceOf(record));
    }
    return true;
}

template <typename T> void Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

void AppendName(std::vector<std::uint8_t>& bytes, const char* name, std::size_t capacity) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(name);
    bytes.insert(bytes.end(), first, first + strnlen(name, capacity - 1));
    bytes.push_back(0);
}

} // namespace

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
