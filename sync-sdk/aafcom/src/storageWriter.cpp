/*
 * Turns a tree of Objects into nested compound-file storages, depth first. prepareTree() has to
 * run first: it fills in derived values and rejects objects that lack required properties, which
 * the writing code relies on. writeCompoundFile() writes the root's own streams and hands the two
 * top objects to one Emitter. There object() writes a property table and then calls child(),
 * vector(), set() or weakVector() for the rest, and owned objects lead back to object(). The first
 * failing HRESULT stops the whole run before finish() is reached.
 */
#include "storageWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "compoundFile.h"

namespace aafcom {
namespace {

using meta::Model;

constexpr std::size_t kMaxValue = 0xFFFF;

// 512-byte-sector flavour signature, stored at bytes 8..23 of the compound-file header.
constexpr CompoundFileWriter::Clsid kSignature512 = {0x41, 0x41, 0x46, 0x42, 0x0D, 0x00, 0x4F, 0x4D,
                                            0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0xFF};
constexpr aafUID_t kRootClass = {0xb3b398a5, 0x1c90, 0x11d4, {0x80, 0x53, 0x08, 0x00, 0x36, 0x21, 0x08, 0x04}};

// Paths from the root to the collections that weak references name by tag.
constexpr std::uint8_t kReferencedProperties[] = {
    0x4C, 0x04, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x04, 0x3B, 0x05, 0x26, 0x00, 0x00, 0x02, 0x00, 0x04, 0x3B, 0x08, 0x26, 0x00, 0x00};

CompoundFileWriter::Clsid clsidBytes(const aafUID_t& id) {
    Bytes b;
    putAuid(b, id);
    CompoundFileWriter::Clsid out{};
    std::copy(b.begin(), b.end(), out.begin());
    return out;
}

struct SetKey {
    std::uint16_t pid = 0;
    std::uint8_t size = 0;
};

// Key property of the elements of a strong-reference set, from the set's type.
SetKey setKeyOf(const meta::PropInfo& prop) {
    // Follows the set type to its reference type, then to the referenced class and that class's
    // key property. A missing link gives a zero size, which set() treats as an error.
    const Model& m = Model::get();
    const meta::TypeInfo* setType = m.typeByName(prop.type);
    const meta::TypeInfo* refType = setType ? m.typeByName(setType->element) : nullptr;
    const meta::ClassModel* cls = refType ? m.byName(refType->element) : nullptr;
    const meta::PropInfo* key = cls ? cls->keyProp() : nullptr;
    if (key == nullptr) return {};
    return {key->pid, static_cast<std::uint8_t>(m.fixedSize(key->type))};
}

// Writes objects recursively into the storage that is currently open in out_. The two buffers are
// shared by all levels of the recursion, so object() must write its properties stream before it
// starts on any child.
class Emitter {
public:
    explicit Emitter(CompoundFileWriter& out) : out_(out) {}

    HRESULT stream(std::string_view name, const std::uint8_t* data, std::size_t size) {
        return out_.writeStream(name, data, size) ? AAFRESULT_SUCCESS : AAFRESULT_CONTAINERWRITE;
    }
    HRESULT stream(std::string_view name, const Bytes& data) { return stream(name, data.data(), data.size()); }

    HRESULT object(const Object& o) {
        const auto& props = o.properties();
        // The table and the values are built in buffers kept from object to object.
        table_.assign({0x4C, 0x20});
        putU16(table_, static_cast<std::uint16_t>(props.size()));
        values_.clear();
        // Plain data and single weak references store their bytes; the other forms store only the
        // name under which their storage or index stream is found. Each table entry takes six
        // bytes, so with three properties the values start at byte 4 + 3 * 6 = 22.
        for (const Property& p : props) {
            const meta::PropInfo* info = o.classModel()->prop(p.pid);
            if (info == nullptr) return AAFRESULT_INTERNAL_ERROR;
            std::size_t before = values_.size();
            if (p.form == meta::kFormData || p.form == meta::kFormWeakRef) {
                values_.insert(values_.end(), p.bytes.begin(), p.bytes.end());
            } else {
                putAscii(values_, nameOf(*info, p.form));
            }
            std::size_t size = values_.size() - before;
            if (size == 0 || size > kMaxValue) return AAFRESULT_PROPERTY_TOO_LARGE;
            putU16(table_, p.pid);
            putU16(table_, p.form);
            putU16(table_, static_cast<std::uint16_t>(size));
        }
        table_.insert(table_.end(), values_.begin(), values_.end());
        if (HRESULT r = stream("properties", table_); r < 0) return r;

        for (const Property& p : props) {
            if (p.form == meta::kFormData || p.form == meta::kFormWeakRef) continue;
            // No null check is needed: the first loop has already returned if the class lacks this
            // PID.
            const meta::PropInfo& info = *o.classModel()->prop(p.pid);
            const std::string& name = nameOf(info, p.form);
            HRESULT r = AAFRESULT_SUCCESS;
            switch (p.form) {
                // front() needs a non-empty list, which prepare() ensures by rejecting empty
                // strong references.
                case meta::kFormStrongRef: r = child(name, *p.objects.front()); break;
                case meta::kFormStrongVector: r = vector(name, p); break;
                case meta::kFormStrongSet: r = set(name, p, info); break;
                case meta::kFormWeakVector: r = weakVector(name, p); break;
                default: break;
            }
            if (r < 0) return r;
        }
        return AAFRESULT_SUCCESS;
    }

    HRESULT child(const std::string& name, const Object& o) {
        if (!out_.openStorage(name, clsidBytes(o.classModel()->info().id))) return AAFRESULT_CONTAINERWRITE;
        HRESULT r = object(o);
        if (r < 0) return r;
        return out_.closeStorage() ? AAFRESULT_SUCCESS : AAFRESULT_CONTAINERWRITE;
    }

private:
    CompoundFileWriter& out_;
    Bytes table_;
    Bytes values_;
    std::unordered_map<const meta::PropInfo*, std::string> names_;

    // The stored name of a reference or collection property, made once per property.
    const std::string& nameOf(const meta::PropInfo& info, std::uint8_t form) {
        // The key is the PropInfo alone, so the form passed for a property must not vary between
        // calls. The returned reference survives later insertions, as unordered_map does not move
        // its elements; object() holds it while children add names.
        auto [it, added] = names_.try_emplace(&info);
        // mangleName() yields at most size - 1 characters: 31 for a single reference, the longest
        // name a compound file allows, and 21 for a collection. The 10 left over fit the longest
        // element suffix, "{ffffffff}", and also " index".
        if (added) it->second = mangleName(info.name, info.pid, form == meta::kFormStrongRef ? 32 : 22);
        return it->second;
    }

    static std::string elementName(const std::string& collection, std::uint32_t key) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "{%x}", key);
        return collection + hex;
    }

    HRESULT elements(const std::string& name, const Property& p) {
        for (std::uint32_t k = 0; k < p.objects.size(); ++k) {
            if (HRESULT r = child(elementName(name, k), *p.objects[k]); r < 0) return r;
        }
        return AAFRESULT_SUCCESS;
    }

    HRESULT vector(const std::string& name, const Property& p) {
        auto count = static_cast<std::uint32_t>(p.objects.size());
        Bytes index;
        putU32(index, count);
        putU32(index, count);
        putU32(index, 0xFFFFFFFF);
        for (std::uint32_t k = 0; k < count; ++k) putU32(index, k);
        if (HRESULT r = stream(name + " index", index); r < 0) return r;
        return elements(name, p);
    }

    HRESULT set(const std::string& name, const Property& p, const meta::PropInfo& info) {
        SetKey key = setKeyOf(info);
        if (key.size == 0) return AAFRESULT_INTERNAL_ERROR;
        auto count = static_cast<std::uint32_t>(p.objects.size());
        std::vector<const Value*> keys(count);
        for (std::uint32_t k = 0; k < count; ++k) {
            const Property* kp = p.objects[k]->find(key.pid);
            // The keys must share one width, since the index states the size once and then packs
            // them without lengths.
            if (kp == nullptr || kp->bytes.size() != key.size) return AAFRESULT_REQUIRED_PROPERTY_MISSING;
            keys[k] = &kp->bytes;
        }
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        // Sorts positions, not objects. If object 0 has the greater of two keys, order becomes 1,
        // 0 and the index lists element 1 first, while the storages keep their numbers. Equal keys
        // end up side by side, so the next loop only compares neighbours.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return *keys[a] < *keys[b]; });
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (*keys[order[i]] == *keys[order[i - 1]]) return AAFRESULT_DUPLICATE_MOBID;
        }
        Bytes index;
        putU32(index, count);
        putU32(index, count);
        putU32(index, 0xFFFFFFFF);
        putU16(index, key.pid);
        putU8(index, key.size);
        for (std::uint32_t k : order) {
            putU32(index, k);
            putU32(index, 1);
            index.insert(index.end(), keys[k]->begin(), keys[k]->end());
        }
        if (HRESULT r = stream(name + " index", index); r < 0) return r;
        return elements(name, p);
    }

    HRESULT weakVector(const std::string& name, const Property& p) {
        Bytes index;
        // The bytes are keys packed end to end: 48 bytes of 16-byte keys count as 3. A zero
        // keySize gives a count of zero instead of a division by zero.
        putU32(index, static_cast<std::uint32_t>(p.keySize ? p.bytes.size() / p.keySize : 0));
        putU16(index, p.tag);
        putU16(index, p.keyPid);
        putU8(index, p.keySize);
        index.insert(index.end(), p.bytes.begin(), p.bytes.end());
        return stream(name + " index", index);
    }
};

HRESULT prepare(Object& o) {
    // Runs before the required-property check, so values taken from the first member count as
    // present. Values already set are kept, and with no members nothing is filled.
    if (o.isA("MultipleDescriptor") && (o.find(0x3001) == nullptr || o.find(0x3002) == nullptr)) {
        const Property* members = o.find(0x3f01);
        if (members != nullptr && !members->objects.empty()) {
            const Object& first = *members->objects.front();
            if (o.find(0x3001) == nullptr && first.find(0x3001)) o.setData(0x3001, first.find(0x3001)->bytes);
            if (o.find(0x3002) == nullptr && first.find(0x3002)) o.setData(0x3002, first.find(0x3002)->bytes);
        }
    }
    for (const meta::PropInfo* info : o.classModel()->allProps()) {
        if (!info->optional && info->pid != 0x0101 && o.find(info->pid) == nullptr) {
            return AAFRESULT_REQUIRED_PROPERTY_MISSING;
        }
    }
    for (const Property& p : o.properties()) {
        if (p.form == meta::kFormStrongRef && p.objects.empty()) return AAFRESULT_REQUIRED_PROPERTY_MISSING;
        for (Object* child : p.objects) {
            if (HRESULT r = prepare(*child); r < 0) return r;
        }
    }
    return AAFRESULT_SUCCESS;
}

}  // namespace

// room is what remains for the name after the dash, the hex digits and one spare character; size
// must not be less than their sum, or the subtraction wraps. "IdentificationList" with PID 0x3b06
// and size 22 leaves 16, so 8 characters, a dash and the last 7 give "Identifi-ionList-3b06", 21
// characters in all.
std::string mangleName(std::string_view name, std::uint16_t pid, std::size_t size) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", pid);
    std::size_t hexLen = std::char_traits<char>::length(hex);
    std::size_t room = size - hexLen - 2;
    std::string out;
    if (name.size() <= room) {
        out = name;
    } else {
        std::size_t head = room / 2;
        out = std::string(name.substr(0, head)) + "-" + std::string(name.substr(name.size() - (room - head - 1)));
    }
    return out + "-" + hex;
}

HRESULT prepareTree(Object& root) { return prepare(root); }

HRESULT writeCompoundFile(std::FILE* file, Object& metaDictionary, Object& header) {
    // Large writes: the file is written once, front to back.
    if (std::setvbuf(file, nullptr, _IOFBF, std::size_t{1} << 20) != 0) return AAFRESULT_CONTAINERWRITE;
    CompoundFileWriter out(file);
    Emitter emit(out);

    // A hand-built table in the layout object() writes, with two entries. The names stored in it
    // must equal those given to child() below, because they lead a reader from the table to the
    // storages.
    Bytes props{0x4C, 0x20, 0x02, 0x00};
    Bytes values;
    putAscii(values, "MetaDictionary-1");
    std::size_t first = values.size();
    putAscii(values, "Header-2");
    putU16(props, 0x0001);
    putU16(props, meta::kFormStrongRef);
    putU16(props, static_cast<std::uint16_t>(first));
    putU16(props, 0x0002);
    putU16(props, meta::kFormStrongRef);
    putU16(props, static_cast<std::uint16_t>(values.size() - first));
    props.insert(props.end(), values.begin(), values.end());

    HRESULT result = emit.stream("properties", props);
    if (result >= 0) result = emit.stream("referenced properties", kReferencedProperties, sizeof kReferencedProperties);
    if (result >= 0) result = emit.child("MetaDictionary-1", metaDictionary);
    if (result >= 0) result = emit.child("Header-2", header);
    if (result < 0) return result;
    // The order matters: finish() completes the compound file, fflush() passes buffered bytes to
    // the system and fsync() pushes them to the disk. A failure in one skips the rest.
    if (!out.finish(clsidBytes(kRootClass), kSignature512) || std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        return AAFRESULT_CONTAINERWRITE;
    }
    return AAFRESULT_SUCCESS;
}

}  // namespace aafcom
