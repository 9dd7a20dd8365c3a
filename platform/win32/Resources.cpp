// Looks up the table that the build's generated assembly (fm_embedded_resources)
// puts into an executable. A program built without resources finds nothing.
#include "platform/win32/Resources.h"

#include <strings.h>

// One row of the generated table; the layout matches cmake/EmbedResources.cmake.
struct FmEmbeddedResource {
    // The row is compared by this name only when the caller asks for a type by text; a numeric
    // type is compared through typeId instead.
    const char* typeName;
    std::uint32_t typeId; // nonzero for the numeric Win32 types
    std::uint32_t id;
    const unsigned char* data;
    std::uint64_t size;
};
using EmbeddedResource = FmEmbeddedResource;

extern "C" {
// Weak symbols let the program link without the generated assembly; their addresses are then null,
// so the count's address has to be tested before either is read.
extern const EmbeddedResource fm_embedded_resources[] __attribute__((weak));
extern const std::uint32_t fm_embedded_resource_count __attribute__((weak));
}

namespace {

// Gives 0 when the table is not linked in, which keeps the loop in FindResourceA from touching the
// table.
std::uint32_t ResourceCount() {
    return &fm_embedded_resource_count ? fm_embedded_resource_count : 0;
}

// A numeric type such as RT_ICON (3) matches a row whose typeId is 3. The nonzero test keeps a
// null type from matching the rows that have only a name.
bool TypeMatches(const EmbeddedResource& r, LPCSTR type) {
    if (IS_INTRESOURCE(type)) return r.typeId != 0 && r.typeId == reinterpret_cast<std::uintptr_t>(type);
    return strcasecmp(r.typeName, type) == 0;
}

const EmbeddedResource* FromHandle(HRSRC handle) {
    return reinterpret_cast<const EmbeddedResource*>(handle);
}

// The address of a static serves as a unique, non-null module handle; nothing is read through it.
HMODULE ThisModule() {
    static int anchor;
    return reinterpret_cast<HMODULE>(&anchor);
}

} // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    return moduleName ? nullptr : ThisModule();
}

// Only numeric names are found, and the first matching row wins. The handle is the row's own
// address, which FromHandle casts back, so LoadResource and SizeofResource must be given nothing
// else.
HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    if (!name || !type || !IS_INTRESOURCE(name)) return nullptr;
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
    for (std::uint32_t i = 0; i < ResourceCount(); ++i) {
        const EmbeddedResource& r = fm_embedded_resources[i];
        if (r.id == id && TypeMatches(r, type))
            return reinterpret_cast<HRSRC>(const_cast<EmbeddedResource*>(&r));
    }
    return nullptr;
}

// The returned handle is the address of the embedded bytes themselves, so LockResource has only to
// pass it on.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    return reinterpret_cast<HGLOBAL>(const_cast<unsigned char*>(FromHandle(resource)->data));
}

LPVOID LockResource(HGLOBAL loaded) {
    return loaded;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? static_cast<DWORD>(FromHandle(resource)->size) : 0;
}
