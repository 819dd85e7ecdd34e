// The baseline AAF object model that the layer writes and checks against: every class with
// its properties (PIDs, names, stored forms, optional flags) and every type the classes use.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aafcom/aafTypes.h"

namespace aafcom::meta {

// Stored forms of a property value.
enum Form : std::uint8_t {
    kFormData = 0x82,
    kFormStrongRef = 0x22,
    kFormStrongVector = 0x32,
    kFormStrongSet = 0x3A,
    kFormWeakRef = 0x02,
    kFormWeakVector = 0x12,
    kFormWeakSet = 0x1A,
    kFormStream = 0x42,
};

struct PropInfo {
    std::uint16_t pid;
    const char* name;
    aafUID_t id;
    const char* type;  // stored type name
    std::uint8_t form;
    bool optional;
    bool key;  // unique identifier of the class (set key)
};

struct ClassInfo {
    const char* name;
    aafUID_t id;
    const char* parent;  // its own name for a root class
    bool concrete;
    std::vector<PropInfo> props;  // defined by this class itself
};

enum class TypeKind {
    Integer, Rename, Enumeration, ExtEnum, Record, FixedArray, VariableArray, Set, String,
    Character, Stream, Indirect, Opaque, StrongRef, WeakRef,
};

struct TypeInfo {
    const char* name;
    aafUID_t id;
    TypeKind kind;
    std::uint8_t size;    // Integer
    bool isSigned;        // Integer
    const char* element;  // element, renamed or referenced type/class name
    std::uint32_t count;  // FixedArray
    std::vector<const char*> names;     // Enumeration, ExtEnum, Record members
    std::vector<std::int64_t> values;   // Enumeration
    std::vector<aafUID_t> auids;        // ExtEnum
    std::vector<const char*> members;   // Record member types
    std::vector<aafUID_t> targetSet;    // WeakRef
};

const std::vector<ClassInfo>& baselineClasses();
const std::vector<TypeInfo>& baselineTypes();

// A class with its ancestry resolved.
class ClassModel {
public:
    const ClassInfo& info() const { return *info_; }
    const ClassModel* parent() const { return parent_; }  // null for a root class
    // The property of this class or an ancestor with that PID; null when none.
    const PropInfo* prop(std::uint16_t pid) const;
    // Every property of the chain, ancestors first.
    const std::vector<const PropInfo*>& allProps() const { return all_; }
    // How many properties every stored object of the class has at least.
    std::size_t storedRequired() const { return required_; }
    bool isA(const ClassModel* ancestor) const;
    // By name, without a look-up: the chain is a handful of classes.
    bool isA(const char* ancestorName) const;
    // The unique-identifier property of the chain, null when none.
    const PropInfo* keyProp() const { return key_; }

private:
    friend class Model;
    const ClassInfo* info_ = nullptr;
    const ClassModel* parent_ = nullptr;
    std::vector<const PropInfo*> all_;
    std::unordered_map<std::uint16_t, const PropInfo*> byPid_;
    const PropInfo* key_ = nullptr;
    std::size_t required_ = 0;
};

// Read-only after first use; safe on any thread.
class Model {
public:
    static const Model& get();
    const ClassModel* byId(const aafUID_t& id) const;
    const ClassModel* byName(std::string_view name) const;
    const TypeInfo* typeByName(std::string_view name) const;
    const std::vector<ClassModel>& classes() const { return classes_; }
    // Byte size of a fixed-size value of the named type (0 when variable).
    std::size_t fixedSize(std::string_view typeName) const;

private:
    Model();
    std::vector<ClassModel> classes_;
    std::unordered_map<std::string_view, const ClassModel*> byName_;
    std::unordered_map<std::string_view, const TypeInfo*> typeByName_;
};

}  // namespace aafcom::meta
