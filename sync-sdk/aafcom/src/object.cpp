/*
 * Implements AAF objects of all classes with a single type: an Object holds a pointer to its class
 * in the model and a list of properties, and the model decides which properties it may store and
 * in what form. The interface methods check their arguments, convert values to little-endian bytes
 * and hand them to setData, setWeakRef or attach. Those helpers throw on a property that the class
 * does not define, and guarded turns exceptions into result codes. Owned children are held by
 * counted references, while weak references store just an identifier. Calls that need an open file
 * test the session shared with File.
 */
#include "object.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <stdexcept>

namespace aafcom {
namespace {

using meta::Model;

// Tags of the fixed "referenced properties" table written into every file.
constexpr std::uint16_t kTagDataDefinitions = 2;
constexpr std::uint16_t kTagContainerDefinitions = 3;
// Definitions keep their identifier under this PID. findDefinition compares it, and weak
// references to data and container definitions name it as their key.
constexpr std::uint16_t kPidDefinitionId = 0x1B01;

// Exceptions never cross the interface: they become result codes here.
template <typename F>
HRESULT guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return AAFRESULT_NOMEMORY;
    } catch (...) {
        return AAFRESULT_INTERNAL_ERROR;
    }
}

// A plain property write: nothing to check, only the guard to apply.
template <typename F>
HRESULT store(F&& write) {
    return guarded([&]() -> HRESULT {
        write();
        return AAFRESULT_SUCCESS;
    });
}

aafMobID_t newMobId() {
    // The value initialization leaves the three instance bytes zero, so two new mobs differ in the
    // random material part alone.
    aafMobID_t id{};
    static constexpr std::uint8_t kLabel[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01,
                                                0x01, 0x05, 0x01, 0x01, 0x0F, 0x20};
    std::copy(kLabel, kLabel + 12, id.SMPTELabel);
    id.length = 0x13;
    id.material = randomAuid();
    return id;
}

Bytes mobIdBytes(const aafMobID_t& id) {
    Bytes b;
    putMobId(b, id);
    return b;
}

Bytes auidBytes(const aafUID_t& id) {
    Bytes b;
    putAuid(b, id);
    return b;
}

// Objects a caller may create through the dictionary.
bool userCreatable(const meta::ClassModel* cls) {
    // isA also accepts descendants, so five base names cover the whole families. Other classes,
    // definitions among them, are refused with AAFRESULT_WRONG_CLASS by createUserObject.
    for (const char* base : {"Mob", "MobSlot", "Component", "EssenceDescriptor", "Locator"}) {
        if (cls->isA(base)) return true;
    }
    return false;
}

}  // namespace

aafUID_t randomAuid() {
    // One engine per thread needs no lock. It is seeded from the random device on the first call
    // in that thread; later calls just advance it.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uint64_t hi = engine();
    std::uint64_t lo = engine();
    aafUID_t id{};
    id.Data1 = static_cast<std::uint32_t>(hi >> 32);
    id.Data2 = static_cast<std::uint16_t>(hi >> 16);
    // Keeps the low 12 bits of hi and sets the version digit: with hi = 0x1122334455667788, Data1
    // is 0x11223344, Data2 is 0x5566 and Data3 is 0x4788.
    id.Data3 = static_cast<std::uint16_t>((hi & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
    // Replaces the top two bits by binary 10, so 0xFF becomes 0xBF and 0x00 becomes 0x80.
    id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

Object* Object::create(const meta::ClassModel* cls) { return new Object(cls); }

Object* Object::create(const char* className) {
    const meta::ClassModel* cls = Model::get().byName(className);
    if (cls == nullptr) throw std::logic_error("unknown class");
    return new Object(cls);
}

// Gets from an interface pointer back to the Object behind it. An implementation that does not
// know the private identifier gives null, so callers report a foreign object with the same code as
// a null pointer.
Object* Object::from(IUnknown* unknown) {
    if (unknown == nullptr) return nullptr;
    void* self = nullptr;
    if (unknown->QueryInterface(IID_AAFComObject, &self) < 0) return nullptr;
    return static_cast<Object*>(self);  // no reference taken for this private interface
}

Object::~Object() {
    // Children are released, not deleted: one that a caller still holds lives on after its parent.
    for (Property& p : props_) {
        for (Object* child : p.objects) child->Release();
    }
}

aafUInt32 Object::Release() {
    aafUInt32 left = --refs_;
    if (left == 0) delete this;
    return left;
}

bool Object::isA(const char* className) const { return cls_->isA(className); }

Property* Object::find(std::uint16_t pid) {
    for (Property& p : props_) {
        if (p.pid == pid) return &p;
    }
    return nullptr;
}

const Property* Object::find(std::uint16_t pid) const {
    for (const Property& p : props_) {
        if (p.pid == pid) return &p;
    }
    return nullptr;
}

// Writes or overwrites one value. The PID is looked up along the whole class chain, and one that
// is missing or has another form throws, which the interface methods report as
// AAFRESULT_INTERNAL_ERROR. Weak references pass too, because setWeakRef packs them into plain
// bytes first.
void Object::setData(std::uint16_t pid, const std::uint8_t* value, std::size_t size) {
    const meta::PropInfo* info = cls_->prop(pid);
    if (info == nullptr || (info->form != meta::kFormData && info->form != meta::kFormWeakRef)) {
        throw std::logic_error("property not defined for the class");
    }
    Property* p = find(pid);
    if (p == nullptr) {
        props_.push_back(Property{});
        p = &props_.back();
        p->pid = pid;
    }
    p->form = info->form;
    p->bytes.assign(value, size);
}

namespace {

// Little-endian numbers laid out on the stack, for the fixed-size setters.
template <std::size_t N>
struct Packed {
    std::uint8_t bytes[N];
    std::size_t size = 0;
    // Appends the low width bytes of v, lowest first: put(0x0102, 2) adds 02 01. There is no
    // bounds check, so the widths put into one Packed must not add up to more than N.
    void put(std::uint64_t v, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) bytes[size++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

}  // namespace

void Object::setWide(std::uint16_t pid, const aafCharacter* text) {
    Bytes b;
    putWide(b, text);
    setData(pid, b);
}

void Object::setAscii(std::uint16_t pid, std::string_view text) {
    Bytes b;
    putAscii(b, text);
    setData(pid, b);
}

void Object::setAuid(std::uint16_t pid, const aafUID_t& id) {
    Packed<16> b;
    // The three numbers are stored little-endian and Data4 byte by byte in its own order: a Data1
    // of 0x11223344 becomes 44 33 22 11.
    b.put(id.Data1, 4);
    b.put(id.Data2, 2);
    b.put(id.Data3, 2);
    for (std::uint8_t d : id.Data4) b.put(d, 1);
    setData(pid, b.bytes, b.size);
}

void Object::setU16(std::uint16_t pid, std::uint16_t v) {
    Packed<2> b;
    b.put(v, 2);
    setData(pid, b.bytes, b.size);
}

void Object::setU32(std::uint16_t pid, std::uint32_t v) {
    Packed<4> b;
    b.put(v, 4);
    setData(pid, b.bytes, b.size);
}

void Object::setI64(std::uint16_t pid, std::int64_t v) {
    Packed<8> b;
    b.put(static_cast<std::uint64_t>(v), 8);
    setData(pid, b.bytes, b.size);
}

void Object::setRational(std::uint16_t pid, const aafRational_t& r) {
    Packed<8> b;
    // The numerator comes first: 24000/1001 is stored as C0 5D 00 00 E9 03 00 00.
    b.put(static_cast<std::uint32_t>(r.numerator), 4);
    b.put(static_cast<std::uint32_t>(r.denominator), 4);
    setData(pid, b.bytes, b.size);
}

void Object::setTimeStampNow(std::uint16_t pid) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    Packed<8> b;
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: a tm_year of 100 gives
    // 2000, stored as D0 07. Two bytes for the year and six single ones, the last of them zero,
    // fill the 8 bytes. The time is UTC, so it does not depend on the machine's time zone.
    b.put(static_cast<std::uint16_t>(utc.tm_year + 1900), 2);
    for (int part : {utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0}) {
        b.put(static_cast<std::uint8_t>(part), 1);
    }
    setData(pid, b.bytes, b.size);
}

void Object::setWeakRef(std::uint16_t pid, std::uint16_t tag, std::uint16_t keyPid, const std::uint8_t* key,
                        std::size_t size) {
    // The value is a 5-byte header (tag, key PID, key size) followed by the key. A data definition
    // reference starts 02 00 01 1B 10, and with its 16-byte identifier takes 21 bytes. The key
    // size has one byte, so keys must not be longer than 255 bytes.
    Packed<5 + 32> b;
    b.put(tag, 2);
    b.put(keyPid, 2);
    b.put(static_cast<std::uint8_t>(size), 1);
    // Keys of up to 32 bytes fit the stack buffer of 37 bytes; a longer one is put together on the
    // heap.
    if (size + b.size > sizeof b.bytes) {
        Bytes longer(b.bytes, b.bytes + b.size);
        longer.insert(longer.end(), key, key + size);
        setData(pid, longer);
        return;
    }
    std::memcpy(b.bytes + b.size, key, size);
    setData(pid, b.bytes, b.size + size);
}

// Returns the collection stored under pid and creates it empty when it is absent. Calling it just
// for that effect makes an object carry the property before it has any child. A single strong
// reference is refused here; attach handles that form itself.
Property& Object::collection(std::uint16_t pid) {
    const meta::PropInfo* info = cls_->prop(pid);
    if (info == nullptr ||
        (info->form != meta::kFormStrongVector && info->form != meta::kFormStrongSet)) {
        throw std::logic_error("not a strong collection of the class");
    }
    if (Property* p = find(pid)) return *p;
    props_.push_back(Property{});
    props_.back().pid = pid;
    props_.back().form = info->form;
    return props_.back();
}

// Makes this object the owner of child, either as the one target of a strong reference or as the
// last element of a collection. An object has at most one owner, so a child that is already
// attached is refused, even when it is attached right here. The caller keeps its own reference and
// must still release it.
HRESULT Object::attach(std::uint16_t pid, Object* child) {
    if (child == nullptr) return AAFRESULT_NULL_PARAM;
    if (child->attached_) return AAFRESULT_OBJECT_ALREADY_ATTACHED;
    const meta::PropInfo* info = cls_->prop(pid);
    if (info == nullptr) throw std::logic_error("property not defined for the class");
    if (info->form == meta::kFormStrongRef) {
        Property* p = find(pid);
        if (p == nullptr) {
            props_.push_back(Property{});
            p = &props_.back();
            p->pid = pid;
            p->form = info->form;
        }
        for (Object* old : p->objects) {
            // The replaced child loses its owner, so a caller that still holds it can attach it
            // elsewhere.
            old->attached_ = false;
            old->Release();
        }
        p->objects.assign(1, child);
    } else {
        collection(pid).objects.push_back(child);
    }
    // Marked and counted last, so that an exception above leaves the child free to be attached
    // again.
    child->attached_ = true;
    child->AddRef();
    return AAFRESULT_SUCCESS;
}

void Object::setWeakVector(std::uint16_t pid, std::uint16_t tag, std::uint16_t keyPid,
                           std::uint8_t keySize, Bytes keys) {
    const meta::PropInfo* info = cls_->prop(pid);
    if (info == nullptr || info->form != meta::kFormWeakVector) {
        throw std::logic_error("not a weak vector of the class");
    }
    // Adds the property without looking for an existing one, so it must be called at most once per
    // PID on an object.
    props_.push_back(Property{});
    Property& p = props_.back();
    p.pid = pid;
    p.form = info->form;
    p.bytes.assign(keys.data(), keys.size());
    p.tag = tag;
    p.keyPid = keyPid;
    p.keySize = keySize;
}

// ---- IUnknown ----

HRESULT Object::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return AAFRESULT_NULL_PARAM;
    *object = nullptr;
    if (iid == IID_AAFComObject) {
        *object = this;
        return AAFRESULT_SUCCESS;
    }
    struct Entry {
        const IID* iid;
        const char* cls;
        void* (*cast)(Object*);
    };
#define AAFCOM_ENTRY(I, C) {&IID_##I, C, [](Object* o) -> void* { return static_cast<I*>(o); }}
    // Each row ties an interface to the class an object must have to offer it. Object derives from
    // all these interfaces, so C++ alone would let a clip pass for a header. Every row has its own
    // cast because the base parts lie at different addresses. IUnknown is reached through IAAFMob
    // on every call, which gives one object the same IUnknown pointer each time, as COM requires
    // for comparing identities.
    static const Entry entries[] = {
        {&IID_IUnknown, "InterchangeObject", [](Object* o) -> void* { return static_cast<IUnknown*>(static_cast<IAAFMob*>(o)); }},
        AAFCOM_ENTRY(IAAFHeader, "Header"),
        AAFCOM_ENTRY(IAAFDictionary, "Dictionary"),
        AAFCOM_ENTRY(IAAFDataDef, "DataDefinition"),
        AAFCOM_ENTRY(IAAFContainerDef, "ContainerDefinition"),
        AAFCOM_ENTRY(IAAFMob, "Mob"),
        AAFCOM_ENTRY(IAAFMob2, "Mob"),
        AAFCOM_ENTRY(IAAFCompositionMob, "CompositionMob"),
        AAFCOM_ENTRY(IAAFMasterMob, "MasterMob"),
        AAFCOM_ENTRY(IAAFSourceMob, "SourceMob"),
        AAFCOM_ENTRY(IAAFMobSlot, "MobSlot"),
        AAFCOM_ENTRY(IAAFTimelineMobSlot, "TimelineMobSlot"),
        AAFCOM_ENTRY(IAAFComponent, "Component"),
        AAFCOM_ENTRY(IAAFComponent2, "Component"),
        AAFCOM_ENTRY(IAAFSegment, "Segment"),
        AAFCOM_ENTRY(IAAFSequence, "Sequence"),
        AAFCOM_ENTRY(IAAFSourceClip, "SourceClip"),
        AAFCOM_ENTRY(IAAFFiller, "Filler"),
        AAFCOM_ENTRY(IAAFTimecode, "Timecode"),
        AAFCOM_ENTRY(IAAFEssenceDescriptor, "EssenceDescriptor"),
        AAFCOM_ENTRY(IAAFFileDescriptor, "FileDescriptor"),
        AAFCOM_ENTRY(IAAFDigitalImageDescriptor, "DigitalImageDescriptor"),
        AAFCOM_ENTRY(IAAFCDCIDescriptor2, "CDCIDescriptor"),
        AAFCOM_ENTRY(IAAFSoundDescriptor, "SoundDescriptor"),
        AAFCOM_ENTRY(IAAFPCMDescriptor, "PCMDescriptor"),
        AAFCOM_ENTRY(IAAFMultipleDescriptor, "MultipleDescriptor"),
        AAFCOM_ENTRY(IAAFTapeDescriptor, "TapeDescriptor"),
        AAFCOM_ENTRY(IAAFImportDescriptor, "ImportDescriptor"),
        AAFCOM_ENTRY(IAAFLocator, "Locator"),
        AAFCOM_ENTRY(IAAFNetworkLocator, "NetworkLocator"),
    };
#undef AAFCOM_ENTRY
    for (const Entry& e : entries) {
        if (*e.iid == iid) {
            // The interface is known but the object's class does not offer it, for instance
            // IAAFMob asked of a Sequence.
            if (!isA(e.cls)) return AAFRESULT_NOINTERFACE;
            *object = e.cast(this);
            AddRef();
            return AAFRESULT_SUCCESS;
        }
    }
    return AAFRESULT_NOINTERFACE;
}

// ---- Header ----

HRESULT Object::GetDictionary(IAAFDictionary** dictionary) {
    if (dictionary == nullptr) return AAFRESULT_NULL_PARAM;
    // A caller may hold the header longer than the file is open; the object still exists then, but
    // its session is closed.
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    Property* p = find(0x3b04);
    if (p == nullptr || p->objects.empty()) return AAFRESULT_INTERNAL_ERROR;
    return p->objects.front()->QueryInterface(IID_IAAFDictionary, reinterpret_cast<void**>(dictionary));
}

// Adds a mob to the content storage under 0x3b03. The session's set of mob identifiers finds a
// duplicate without walking the mobs already stored.
HRESULT Object::AddMob(IAAFMob* mob) {
    return guarded([&]() -> HRESULT {
        if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
        Object* m = Object::from(mob);
        if (m == nullptr) return AAFRESULT_NULL_PARAM;
        if (!m->isA("Mob")) return AAFRESULT_WRONG_CLASS;
        if (m->attached_) return AAFRESULT_OBJECT_ALREADY_ATTACHED;
        const Property* id = m->find(0x4401);
        if (id == nullptr) return AAFRESULT_INTERNAL_ERROR;
        const Bytes key(id->bytes.begin(), id->bytes.end());
        if (session_->mobIds.count(key) != 0) return AAFRESULT_DUPLICATE_MOBID;
        Property* content = find(0x3b03);
        if (content == nullptr || content->objects.empty()) return AAFRESULT_INTERNAL_ERROR;
        HRESULT r = content->objects.front()->attach(0x1901, m);
        // Recorded only once the mob is attached, so a refused mob does not block its identifier.
        if (r >= 0) session_->mobIds.insert(key);
        return r;
    });
}

// ---- Dictionary ----

HRESULT createUserObject(const meta::ClassModel* cls, const IID& iid, IUnknown** object) {
    return guarded([&]() -> HRESULT {
        if (object == nullptr) return AAFRESULT_NULL_PARAM;
        *object = nullptr;
        // byId gives null for an unknown identifier, which ends up here. The tests go from unknown
        // to abstract to not creatable, so a class that is both abstract and not creatable is
        // reported as abstract.
        if (cls == nullptr) return AAFRESULT_CLASS_NOT_FOUND;
        if (!cls->info().concrete) return AAFRESULT_ABSTRACT_CLASS;
        if (!userCreatable(cls)) return AAFRESULT_WRONG_CLASS;
        Object* o = Object::create(cls);
        if (o->isA("Mob")) {
            // A new mob gets a fresh identifier, an empty slot list and two time stamps at once,
            // so AddMob and GetMobID find an identifier even if the caller sets nothing.
            o->setData(0x4401, mobIdBytes(newMobId()));
            o->collection(0x4403);
            o->setTimeStampNow(0x4404);
            o->setTimeStampNow(0x4405);
        } else if (o->isA("Sequence")) {
            // The empty list makes a sequence without components still carry the property; the
            // multiple descriptor below is treated the same way.
            o->collection(0x1001);
        } else if (o->isA("MultipleDescriptor")) {
            o->collection(0x3f01);
        }
        HRESULT r = o->QueryInterface(iid, reinterpret_cast<void**>(object));
        // Drops the reference from create. An interface from the table has added the caller's own
        // by now; when the query failed, this deletes the object.
        o->Release();
        return r;
    });
}

HRESULT Object::CreateInstance(const aafUID_t& classId, const IID& iid, IUnknown** object) {
    if (object == nullptr) return AAFRESULT_NULL_PARAM;
    *object = nullptr;
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    return createUserObject(Model::get().byId(classId), iid, object);
}

HRESULT Object::LookupClassDef(const aafUID_t& classId, IAAFClassDef** classDef) {
    if (classDef == nullptr) return AAFRESULT_NULL_PARAM;
    *classDef = nullptr;
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    const meta::ClassModel* cls = Model::get().byId(classId);
    if (cls == nullptr) return AAFRESULT_CLASS_NOT_FOUND;
    return guarded([&]() -> HRESULT {
        *classDef = new ClassDefHandle(cls);
        return AAFRESULT_SUCCESS;
    });
}

Object* Object::findDefinition(std::uint16_t setPid, const aafUID_t& id) {
    Property* set = find(setPid);
    if (set == nullptr) return nullptr;
    // The identifier is brought into its stored byte form once, so that each definition needs just
    // a comparison of bytes. The result is borrowed from the set; the lookups add a reference
    // through QueryInterface.
    Bytes key = auidBytes(id);
    for (Object* def : set->objects) {
        const Property* ident = def->find(kPidDefinitionId);
        if (ident != nullptr && std::equal(ident->bytes.begin(), ident->bytes.end(), key.begin(), key.end())) return def;
    }
    return nullptr;
}

HRESULT Object::LookupDataDef(const aafUID_t& dataDefId, IAAFDataDef** dataDef) {
    if (dataDef == nullptr) return AAFRESULT_NULL_PARAM;
    *dataDef = nullptr;
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    Object* def = findDefinition(0x2605, dataDefId);
    if (def == nullptr) return AAFRESULT_OBJECT_NOT_FOUND;
    return def->QueryInterface(IID_IAAFDataDef, reinterpret_cast<void**>(dataDef));
}

HRESULT Object::LookupContainerDef(const aafUID_t& containerId, IAAFContainerDef** containerDef) {
    if (containerDef == nullptr) return AAFRESULT_NULL_PARAM;
    *containerDef = nullptr;
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    Object* def = findDefinition(0x2608, containerId);
    if (def == nullptr) return AAFRESULT_OBJECT_NOT_FOUND;
    return def->QueryInterface(IID_IAAFContainerDef, reinterpret_cast<void**>(containerDef));
}

// ---- Mobs ----

HRESULT Object::GetMobID(aafMobID_t* mobId) {
    if (mobId == nullptr) return AAFRESULT_NULL_PARAM;
    const Property* p = find(0x4401);
    // The layout is 12 label bytes, the length, three instance bytes and 16 bytes of material, 32
    // in all; any other size cannot be taken apart.
    if (p == nullptr || p->bytes.size() != 32) return AAFRESULT_INTERNAL_ERROR;
    const std::uint8_t* b = p->bytes.data();
    std::copy(b, b + 12, mobId->SMPTELabel);
    mobId->length = b[12];
    mobId->instanceHigh = b[13];
    mobId->instanceMid = b[14];
    mobId->instanceLow = b[15];
    const std::uint8_t* m = b + 16;
    // Rebuilds the number from its lowest byte up: 44 33 22 11 gives 0x11223344. The last byte is
    // widened to unsigned first, because as a plain int a value of 0x80 or more would be shifted
    // into the sign bit.
    mobId->material.Data1 = m[0] | (m[1] << 8) | (m[2] << 16) | (std::uint32_t(m[3]) << 24);
    mobId->material.Data2 = static_cast<aafUInt16>(m[4] | (m[5] << 8));
    mobId->material.Data3 = static_cast<aafUInt16>(m[6] | (m[7] << 8));
    std::copy(m + 8, m + 16, mobId->material.Data4);
    return AAFRESULT_SUCCESS;
}

HRESULT Object::SetName(const aafCharacter* name) {
    if (name == nullptr) return AAFRESULT_NULL_PARAM;
    return guarded([&]() -> HRESULT {
        // Mobs and slots both have a SetName, and this one method serves both, so the object's
        // class picks the property.
        if (isA("Mob")) {
            setWide(0x4402, name);
        } else if (isA("MobSlot")) {
            setWide(0x4802, name);
        } else {
            return AAFRESULT_WRONG_CLASS;
        }
        return AAFRESULT_SUCCESS;
    });
}

HRESULT Object::AppendSlot(IAAFMobSlot* slot) {
    return guarded([&]() -> HRESULT {
        Object* s = Object::from(slot);
        if (s == nullptr) return AAFRESULT_NULL_PARAM;
        if (!s->isA("MobSlot")) return AAFRESULT_WRONG_CLASS;
        return attach(0x4403, s);
    });
}

HRESULT Object::AppendNewTimelineSlot(const aafRational_t& editRate, IAAFSegment* segment,
                                      aafSlotID_t slotId, const aafCharacter* slotName,
                                      aafPosition_t origin, IAAFTimelineMobSlot** newSlot) {
    if (newSlot == nullptr) return AAFRESULT_NULL_PARAM;
    *newSlot = nullptr;
    // Zero and negative denominators are refused, so 25/1 passes while 25/0 and 25/-1 do not.
    // SetEditRate and the sample rate setters keep the same rule.
    if (editRate.denominator <= 0) return AAFRESULT_INVALID_PARAM;
    return guarded([&]() -> HRESULT {
        Object* seg = Object::from(segment);
        if (seg == nullptr) return AAFRESULT_NULL_PARAM;
        if (!seg->isA("Segment")) return AAFRESULT_WRONG_CLASS;
        // attach would refuse such a segment too, but testing here avoids building a slot in vain.
        if (seg->attached_) return AAFRESULT_OBJECT_ALREADY_ATTACHED;
        Object* slot = Object::create("TimelineMobSlot");
        slot->setRational(0x4b01, editRate);
        slot->setI64(0x4b02, origin);
        slot->setU32(0x4801, slotId);
        if (slotName != nullptr) slot->setWide(0x4802, slotName);
        // The slot is filled and given its segment before it joins the mob, so the mob never holds
        // a slot without one.
        HRESULT r = slot->attach(0x4803, seg);
        if (r >= 0) r = attach(0x4403, slot);
        if (r >= 0) r = slot->QueryInterface(IID_IAAFTimelineMobSlot, reinterpret_cast<void**>(newSlot));
        // Drops the reference from create; the mob and the caller's newSlot hold their own.
        slot->Release();
        return r;
    });
}

HRESULT Object::SetUsageCode(const aafUID_t& usageCode) {
    return store([&] { setAuid(0x4408, usageCode); });
}

HRESULT Object::Initialize(const aafCharacter* name) { return SetName(name); }

HRESULT Object::Initialize() { return AAFRESULT_SUCCESS; }

HRESULT Object::SetEssenceDescriptor(IAAFEssenceDescriptor* descriptor) {
    return guarded([&]() -> HRESULT {
        Object* d = Object::from(descriptor);
        if (d == nullptr) return AAFRESULT_NULL_PARAM;
        if (!d->isA("EssenceDescriptor")) return AAFRESULT_WRONG_CLASS;
        return attach(0x4701, d);
    });
}

// ---- Slots ----

HRESULT Object::SetPhysicalNum(aafUInt32 number) {
    return store([&] { setU32(0x4804, number); });
}

HRESULT Object::SetSegment(IAAFSegment* segment) {
    return guarded([&]() -> HRESULT {
        Object* s = Object::from(segment);
        if (s == nullptr) return AAFRESULT_NULL_PARAM;
        if (!s->isA("Segment")) return AAFRESULT_WRONG_CLASS;
        return attach(0x4803, s);
    });
}

HRESULT Object::SetSlotID(aafSlotID_t slotId) {
    return store([&] { setU32(0x4801, slotId); });
}

HRESULT Object::SetEditRate(const aafRational_t& editRate) {
    if (editRate.denominator <= 0) return AAFRESULT_INVALID_PARAM;
    return store([&] { setRational(0x4b01, editRate); });
}

HRESULT Object::SetOrigin(aafPosition_t origin) {
    return store([&] { setI64(0x4b02, origin); });
}

// ---- Components ----

HRESULT Object::SetLength(aafLength_t length) {
    if (length < 0) return AAFRESULT_INVALID_PARAM;
    return guarded([&]() -> HRESULT {
        // As with SetName, one method serves two interfaces: a component and a file descriptor
        // keep their length under different PIDs.
        if (isA("Component")) {
            setI64(0x0202, length);
        } else if (isA("FileDescriptor")) {
            setI64(0x3002, length);
        } else {
            return AAFRESULT_WRONG_CLASS;
        }
        return AAFRESULT_SUCCESS;
    });
}

HRESULT Object::setDataDefFrom(IUnknown* dataDef) {
    Object* d = Object::from(dataDef);
    if (d == nullptr) return AAFRESULT_NULL_PARAM;
    if (!d->isA("DataDefinition")) return AAFRESULT_WRONG_CLASS;
    const Property* id = d->find(kPidDefinitionId);
    if (id == nullptr) return AAFRESULT_INTERNAL_ERROR;
    // Copies the definition's identifier into the weak reference, so this object keeps no hold on
    // the definition object itself.
    setWeakRef(0x0201, kTagDataDefinitions, kPidDefinitionId, id->bytes);
    return AAFRESULT_SUCCESS;
}

HRESULT Object::SetDataDef(IAAFDataDef* dataDef) {
    return guarded([&]() -> HRESULT { return setDataDefFrom(dataDef); });
}

HRESULT Object::Initialize(IAAFDataDef* dataDef) {
    return guarded([&]() -> HRESULT { return setDataDefFrom(dataDef); });
}

HRESULT Object::AppendComponent(IAAFComponent* component) {
    return guarded([&]() -> HRESULT {
        Object* c = Object::from(component);
        if (c == nullptr) return AAFRESULT_NULL_PARAM;
        if (!c->isA("Component")) return AAFRESULT_WRONG_CLASS;
        HRESULT r = attach(0x1001, c);
        if (r < 0) return r;
        if (const Property* len = c->find(0x0202)) {
            const Property* own = find(0x0202);
            // The sequence's length grows by that of the new component: 100 and then 50 give 150,
            // and a missing own length counts as 0. The value is read at this moment, so a
            // component needs its length before it is appended; a later change is not carried
            // over.
            setI64(0x0202, (own ? readI64(own->bytes) : 0) + readI64(len->bytes));
        }
        return AAFRESULT_SUCCESS;
    });
}

HRESULT Object::Initialize(IAAFDataDef* dataDef, const aafLength_t& length, aafSourceRef_t sourceRef) {
    if (length < 0) return AAFRESULT_INVALID_PARAM;
    return guarded([&]() -> HRESULT {
        // Runs first, so that a null or wrong data definition is reported before any property has
        // been written.
        HRESULT r = setDataDefFrom(dataDef);
        if (r < 0) return r;
        setI64(0x0202, length);
        setData(0x1101, mobIdBytes(sourceRef.sourceID));
        setU32(0x1102, sourceRef.sourceSlotID);
        setI64(0x1201, sourceRef.startTime);
        return AAFRESULT_SUCCESS;
    });
}

HRESULT Object::Initialize(IAAFDataDef* dataDef, aafLength_t length) {
    if (length < 0) return AAFRESULT_INVALID_PARAM;
    return guarded([&]() -> HRESULT {
        HRESULT r = setDataDefFrom(dataDef);
        if (r < 0) return r;
        setI64(0x0202, length);
        return AAFRESULT_SUCCESS;
    });
}

HRESULT Object::Initialize(aafLength_t length, aafTimecode_t* timecode) {
    if (timecode == nullptr) return AAFRESULT_NULL_PARAM;
    if (length < 0) return AAFRESULT_INVALID_PARAM;
    return store([&] {
        // A timecode takes no data definition from the caller. It refers to the one that
        // buildHeader puts into the dictionary of each new file.
        setWeakRef(0x0201, kTagDataDefinitions, kPidDefinitionId, auidBytes(kAAFDataDef_Timecode));
        setI64(0x0202, length);
        setI64(0x1501, timecode->startFrame);
        setU16(0x1502, timecode->fps);
        setU8(0x1503, timecode->drop ? 1 : 0);
    });
}

// ---- Descriptors and locators ----

HRESULT Object::AppendLocator(IAAFLocator* locator) {
    return guarded([&]() -> HRESULT {
        Object* l = Object::from(locator);
        if (l == nullptr) return AAFRESULT_NULL_PARAM;
        if (!l->isA("Locator")) return AAFRESULT_WRONG_CLASS;
        return attach(0x2f01, l);
    });
}

HRESULT Object::SetSampleRate(const aafRational_t& rate) {
    if (rate.denominator <= 0) return AAFRESULT_INVALID_PARAM;
    return store([&] { setRational(0x3001, rate); });
}

HRESULT Object::SetContainerFormat(IAAFContainerDef* container) {
    return guarded([&]() -> HRESULT {
        Object* c = Object::from(container);
        if (c == nullptr) return AAFRESULT_NULL_PARAM;
        if (!c->isA("ContainerDefinition")) return AAFRESULT_WRONG_CLASS;
        const Property* id = c->find(kPidDefinitionId);
        if (id == nullptr) return AAFRESULT_INTERNAL_ERROR;
        // Works like the data definition reference, but with the tag of the container definitions,
        // so the identifier is looked for in that set.
        setWeakRef(0x3004, kTagContainerDefinitions, kPidDefinitionId, id->bytes);
        return AAFRESULT_SUCCESS;
    });
}

HRESULT Object::SetCompression(const aafUID_t& compression) {
    return store([&] { setAuid(0x3201, compression); });
}

HRESULT Object::SetStoredView(aafUInt32 height, aafUInt32 width) {
    return store([&] {
        setU32(0x3202, height);
        setU32(0x3203, width);
    });
}

HRESULT Object::SetSampledView(aafUInt32 height, aafUInt32 width, aafInt32 xOffset, aafInt32 yOffset) {
    return store([&] {
        setU32(0x3204, height);
        setU32(0x3205, width);
        // Signed offsets keep their two's complement bits, so -1 is stored as FF FF FF FF.
        setU32(0x3206, static_cast<std::uint32_t>(xOffset));
        setU32(0x3207, static_cast<std::uint32_t>(yOffset));
    });
}

HRESULT Object::SetDisplayView(aafUInt32 height, aafUInt32 width, aafInt32 xOffset, aafInt32 yOffset) {
    return store([&] {
        setU32(0x3208, height);
        setU32(0x3209, width);
        setU32(0x320a, static_cast<std::uint32_t>(xOffset));
        setU32(0x320b, static_cast<std::uint32_t>(yOffset));
    });
}

HRESULT Object::SetFrameLayout(aafFrameLayout_t layout) {
    // Layouts up to 4 are accepted; 5 and above are refused before the value is narrowed to one
    // byte.
    if (layout > 4) return AAFRESULT_INVALID_PARAM;
    return store([&] { setU8(0x320c, layout); });
}

HRESULT Object::SetVideoLineMap(aafUInt32 count, const aafInt32* lineMap) {
    if (lineMap == nullptr) return AAFRESULT_NULL_PARAM;
    // One or two entries are accepted, at 4 bytes each, so the stored value has 4 or 8 bytes and
    // no separate count.
    if (count == 0 || count > 2) return AAFRESULT_INVALID_PARAM;
    return store([&] {
        Bytes b;
        for (aafUInt32 i = 0; i < count; ++i) putU32(b, static_cast<std::uint32_t>(lineMap[i]));
        setData(0x320d, std::move(b));
    });
}

HRESULT Object::SetImageAspectRatio(const aafRational_t& ratio) {
    return store([&] { setRational(0x320e, ratio); });
}

HRESULT Object::SetImageAlignmentFactor(aafUInt32 factor) {
    return store([&] { setU32(0x3211, factor); });
}

HRESULT Object::SetComponentWidth(aafInt32 width) {
    return store([&] { setU32(0x3301, static_cast<std::uint32_t>(width)); });
}

HRESULT Object::SetHorizontalSubsampling(aafUInt32 subsampling) {
    return store([&] { setU32(0x3302, subsampling); });
}

HRESULT Object::SetVerticalSubsampling(aafUInt32 subsampling) {
    return store([&] { setU32(0x3308, subsampling); });
}

HRESULT Object::SetColorSiting(aafColorSiting_t siting) {
    return store([&] { setU8(0x3303, siting); });
}

HRESULT Object::SetAudioSamplingRate(const aafRational_t& rate) {
    if (rate.denominator <= 0) return AAFRESULT_INVALID_PARAM;
    return store([&] { setRational(0x3d03, rate); });
}

HRESULT Object::SetChannelCount(aafUInt32 channels) {
    return store([&] { setU32(0x3d07, channels); });
}

HRESULT Object::SetQuantizationBits(aafUInt32 bits) {
    return store([&] { setU32(0x3d01, bits); });
}

HRESULT Object::SetAudioRefLevel(aafInt8 level) {
    // The cast keeps the bits of a negative level: -20 is stored as EC. SetDialNorm does the same.
    return store([&] { setU8(0x3d04, static_cast<std::uint8_t>(level)); });
}

HRESULT Object::SetDialNorm(aafInt8 dialNorm) {
    return store([&] { setU8(0x3d0c, static_cast<std::uint8_t>(dialNorm)); });
}

HRESULT Object::SetBlockAlign(aafUInt32 blockAlign) {
    // The parameter has 32 bits but the property 16. Without this test 65536 would be stored as 0.
    if (blockAlign > 0xFFFF) return AAFRESULT_INVALID_PARAM;
    return store([&] { setU16(0x3d0a, static_cast<std::uint16_t>(blockAlign)); });
}

HRESULT Object::SetAverageBPS(aafUInt32 bytesPerSecond) {
    return store([&] { setU32(0x3d09, bytesPerSecond); });
}

HRESULT Object::AppendFileDescriptor(IAAFFileDescriptor* descriptor) {
    return guarded([&]() -> HRESULT {
        Object* d = Object::from(descriptor);
        if (d == nullptr) return AAFRESULT_NULL_PARAM;
        if (!d->isA("FileDescriptor")) return AAFRESULT_WRONG_CLASS;
        // A descriptor attached to itself would hold a reference to itself, and its count could
        // not fall to zero.
        if (d == this) return AAFRESULT_INVALID_PARAM;
        return attach(0x3f01, d);
    });
}

HRESULT Object::SetPath(const aafCharacter* path) {
    if (path == nullptr) return AAFRESULT_NULL_PARAM;
    return store([&] { setWide(0x4001, path); });
}

// ---- Class definitions ----

HRESULT ClassDefHandle::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return AAFRESULT_NULL_PARAM;
    *object = nullptr;
    // The private IID_AAFComObject is not answered, so Object::from gives null for a handle and it
    // cannot be attached as if it were an object.
    if (iid == IID_IUnknown || iid == IID_IAAFClassDef) {
        *object = static_cast<IAAFClassDef*>(this);
        AddRef();
        return AAFRESULT_SUCCESS;
    }
    return AAFRESULT_NOINTERFACE;
}

aafUInt32 ClassDefHandle::Release() {
    aafUInt32 left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT ClassDefHandle::CreateInstance(const IID& iid, IUnknown** object) {
    // Goes through the same function as the dictionary's CreateInstance, so both ways apply the
    // same class tests and the same starting properties.
    return createUserObject(cls_, iid, object);
}

}  // namespace aafcom
