/*
 * Links the class and type tables into a model that can be searched by name, identifier or PID.
 * The constructor runs once, on the first call of get, and resolves each class's parent, its
 * inherited properties and its key. The results are pointers into the tables and into classes_, so
 * neither may move or change afterwards.
 */
#include "metaModel.h"

#include <cstring>
#include <stdexcept>

namespace aafcom::meta {

const PropInfo* ClassModel::prop(std::uint16_t pid) const {
    auto it = byPid_.find(pid);
    return it == byPid_.end() ? nullptr : it->second;
}

bool ClassModel::isA(const ClassModel* ancestor) const {
    for (const ClassModel* c = this; c != nullptr; c = c->parent_) {
        if (c == ancestor) return true;
    }
    return false;
}

bool ClassModel::isA(const char* ancestorName) const {
    for (const ClassModel* c = this; c != nullptr; c = c->parent_) {
        if (std::strcmp(ancestorName, c->info_->name) == 0) return true;
    }
    return false;
}

const Model& Model::get() {
    static const Model model;
    return model;
}

Model::Model() {
    const auto& infos = baselineClasses();
    // Sized once before any address is taken: byName_ and parent_ point at the elements, and
    // growing the vector later would leave them dangling.
    classes_.resize(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        classes_[i].info_ = &infos[i];
        byName_.emplace(infos[i].name, &classes_[i]);
    }
    for (auto& c : classes_) {
        std::string_view parent = c.info_->parent;
        // A root class names itself and keeps a null parent, which ends the walks up the chain. An
        // undefined parent makes at() throw.
        if (parent != c.info_->name) c.parent_ = byName_.at(parent);
    }
    for (auto& c : classes_) {
        std::vector<const ClassModel*> chain;
        // The chain runs from the root down to c. For a repeated PID emplace keeps the ancestor's
        // entry, while key_ takes the last key found, the one nearest to c.
        for (const ClassModel* p = &c; p != nullptr; p = p->parent_) chain.insert(chain.begin(), p);
        for (const ClassModel* p : chain) {
            for (const PropInfo& prop : p->info_->props) {
                c.all_.push_back(&prop);
                c.byPid_.emplace(prop.pid, &prop);
                if (prop.key) c.key_ = &prop;
                if (!prop.optional && prop.pid != 0x0101) ++c.required_;  // the class is never stored
            }
        }
    }
    for (const TypeInfo& t : baselineTypes()) typeByName_.emplace(t.name, &t);
}

const ClassModel* Model::byId(const aafUID_t& id) const {
    for (const ClassModel& c : classes_) {
        if (c.info().id == id) return &c;
    }
    return nullptr;
}

const ClassModel* Model::byName(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Model::typeByName(std::string_view name) const {
    auto it = typeByName_.find(name);
    return it == typeByName_.end() ? nullptr : it->second;
}

std::size_t Model::fixedSize(std::string_view typeName) const {
    const TypeInfo* t = typeByName(typeName);
    if (t == nullptr) return 0;
    switch (t->kind) {
        case TypeKind::Integer: return t->size;
        case TypeKind::Rename:
        case TypeKind::Enumeration: return fixedSize(t->element);
        case TypeKind::ExtEnum: return 16;
        case TypeKind::FixedArray: return t->count * fixedSize(t->element);
        case TypeKind::Record: {
            std::size_t total = 0;
            for (const char* m : t->members) {
                std::size_t s = fixedSize(m);
                // One variable member makes the whole record variable. Members of 4, 2 and 2 bytes
                // give 8.
                if (s == 0) return 0;
                total += s;
            }
            return total;
        }
        default: return 0;
    }
}

}  // namespace aafcom::meta
