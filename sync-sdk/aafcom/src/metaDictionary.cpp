/*
 * Turns the tables of the baseline model into a tree of definition objects under one
 * MetaDictionary. classDefinition and typeDefinition each convert one table entry, and
 * buildMetaDictionary runs them over all classes and types. Definitions point to one another by
 * weak references, which hold the target's identifier and no pointer, so an entry may refer to one
 * that comes later in the tables. Names are resolved to identifiers by classId and typeId, which
 * throw when the model lacks the name.
 */
#include "metaDictionary.h"

#include <stdexcept>
#include <string>

namespace aafcom {
namespace {

using meta::Model;
using meta::TypeInfo;
using meta::TypeKind;

// The tag in a weak reference tells which set of definitions its target is in. Data and container
// definitions use 2 and 3 in the same numbering, so these values must stay distinct from those.
constexpr std::uint16_t kTagClassDefinitions = 0;
constexpr std::uint16_t kTagTypeDefinitions = 1;
// Weak references name this property as the key to match. Class and type definitions both store
// their identifier under it, so the setAuid(0x0005, ...) calls below must agree with it.
constexpr std::uint16_t kPidMetaId = 0x0005;

Bytes auidBytes(const aafUID_t& id) {
    Bytes b;
    putAuid(b, id);
    return b;
}

const aafUID_t& classId(const char* name) {
    const meta::ClassModel* c = Model::get().byName(name);
    if (c == nullptr) throw std::logic_error(std::string("class missing from the model: ") + name);
    return c->info().id;
}

const aafUID_t& typeId(const char* name) {
    const TypeInfo* t = Model::get().typeByName(name);
    if (t == nullptr) throw std::logic_error(std::string("type missing from the model: ") + name);
    return t->id;
}

Bytes stringArray(const std::vector<const char*>& names) {
    Bytes b;
    for (const char* n : names) putAscii(b, n);
    return b;
}

// Takes over the caller's reference of child.
void adopt(Object* parent, std::uint16_t pid, Object* child) {
    parent->attach(pid, child);
    child->Release();
}

Object* classDefinition(const meta::ClassModel& cls) {
    Object* def = Object::create("ClassDefinition");
    const meta::ClassInfo& info = cls.info();
    def->setAuid(0x0005, info.id);
    def->setAscii(0x0006, info.name);
    // A root class has its own name as parent in the table, so its reference points back to
    // itself.
    def->setWeakRef(0x0008, kTagClassDefinitions, kPidMetaId, auidBytes(classId(info.parent)));
    def->setU8(0x000a, info.concrete ? 1 : 0);
    for (const meta::PropInfo& p : info.props) {
        Object* prop = Object::create("PropertyDefinition");
        prop->setAuid(0x0005, p.id);
        prop->setAscii(0x0006, p.name);
        // Stores the bare 16 bytes of the type's identifier, without the tag and key header that
        // setWeakRef puts in front.
        prop->setAuid(0x000b, typeId(p.type));
        prop->setU8(0x000c, p.optional ? 1 : 0);
        prop->setU16(0x000d, p.pid);
        // The flag is written only for the key property; for the others its absence means no.
        if (p.key) prop->setU8(0x000e, 1);
        adopt(def, 0x0009, prop);
    }
    return def;
}

const char* typeClassName(TypeKind kind) {
    switch (kind) {
        case TypeKind::Integer: return "TypeDefinitionInteger";
        case TypeKind::Rename: return "TypeDefinitionRename";
        case TypeKind::Enumeration: return "TypeDefinitionEnumeration";
        case TypeKind::ExtEnum: return "TypeDefinitionExtendibleEnumeration";
        case TypeKind::Record: return "TypeDefinitionRecord";
        case TypeKind::FixedArray: return "TypeDefinitionFixedArray";
        case TypeKind::VariableArray: return "TypeDefinitionVariableArray";
        case TypeKind::Set: return "TypeDefinitionSet";
        case TypeKind::String: return "TypeDefinitionString";
        case TypeKind::Character: return "TypeDefinitionCharacter";
        case TypeKind::Stream: return "TypeDefinitionStream";
        case TypeKind::Indirect: return "TypeDefinitionIndirect";
        case TypeKind::Opaque: return "TypeDefinitionOpaque";
        case TypeKind::StrongRef: return "TypeDefinitionStrongObjectReference";
        case TypeKind::WeakRef: return "TypeDefinitionWeakObjectReference";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new kind is not handled.
    throw std::logic_error("unknown type kind");
}

Object* typeDefinition(const TypeInfo& t) {
    Object* def = Object::create(typeClassName(t.kind));
    def->setAuid(0x0005, t.id);
    def->setAscii(0x0006, t.name);
    auto typeRef = [&](std::uint16_t pid, const char* name) {
        def->setWeakRef(pid, kTagTypeDefinitions, kPidMetaId, auidBytes(typeId(name)));
    };
    // Strong and weak reference types name a class in t.element, not a type, so they are resolved
    // through classId and carry the class tag.
    auto classRef = [&](std::uint16_t pid, const char* name) {
        def->setWeakRef(pid, kTagClassDefinitions, kPidMetaId, auidBytes(classId(name)));
    };
    switch (t.kind) {
        case TypeKind::Integer:
            def->setU8(0x000f, t.size);
            def->setU8(0x0010, t.isSigned ? 1 : 0);
            break;
        case TypeKind::StrongRef: classRef(0x0011, t.element); break;
        case TypeKind::WeakRef: {
            classRef(0x0012, t.element);
            Bytes targets;
            for (const aafUID_t& id : t.targetSet) putAuid(targets, id);
            def->setData(0x0013, std::move(targets));
            break;
        }
        case TypeKind::Enumeration: {
            typeRef(0x0014, t.element);
            def->setData(0x0015, stringArray(t.names));
            Bytes values;
            // Values are stored 64 bits wide whatever the element type; -1 becomes
            // FFFFFFFFFFFFFFFF. Names and values are separate properties tied by position alone,
            // so both lists in the table need the same order and length.
            for (std::int64_t v : t.values) putU64(values, static_cast<std::uint64_t>(v));
            def->setData(0x0016, std::move(values));
            break;
        }
        case TypeKind::FixedArray:
            typeRef(0x0017, t.element);
            def->setU32(0x0018, t.count);
            break;
        case TypeKind::VariableArray: typeRef(0x0019, t.element); break;
        case TypeKind::Set: typeRef(0x001a, t.element); break;
        case TypeKind::String: typeRef(0x001b, t.element); break;
        case TypeKind::Record: {
            Bytes keys;
            for (const char* m : t.members) putAuid(keys, typeId(m));
            // The key bytes are the 16-byte identifiers of the member types end to end, so three
            // members give 48 bytes. Their order must match that of the names stored next.
            def->setWeakVector(0x001c, kTagTypeDefinitions, kPidMetaId, 16, std::move(keys));
            def->setData(0x001d, stringArray(t.names));
            break;
        }
        case TypeKind::Rename: typeRef(0x001e, t.element); break;
        case TypeKind::ExtEnum: {
            def->setData(0x001f, stringArray(t.names));
            Bytes values;
            for (const aafUID_t& id : t.auids) putAuid(values, id);
            def->setData(0x0020, std::move(values));
            break;
        }
        // These kinds are fully described by the identifier and name set above.
        case TypeKind::Character:
        case TypeKind::Stream:
        case TypeKind::Indirect:
        case TypeKind::Opaque: break;
    }
    return def;
}

}  // namespace

Object* buildMetaDictionary() {
    Object* dict = Object::create("MetaDictionary");
    try {
        dict->collection(0x0003);
        dict->collection(0x0004);
        for (const meta::ClassModel& cls : Model::get().classes()) adopt(dict, 0x0003, classDefinition(cls));
        for (const TypeInfo& t : meta::baselineTypes()) adopt(dict, 0x0004, typeDefinition(t));
    } catch (...) {
        // Releasing the dictionary also releases the definitions it has adopted so far; the
        // exception then goes on to the caller.
        dict->Release();
        throw;
    }
    return dict;
}

}  // namespace aafcom
