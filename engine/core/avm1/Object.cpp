/*
 * Keeps an object's own properties in a vector in creation order, with a hash index from name key
 * to slot. Removing a property leaves a deleted slot until Compact rebuilds both the vector and
 * the index. The index follows one case rule at a time and lowers its keys when caseless.
 */
#include "engine/core/avm1/Object.h"

namespace core::avm1 {

std::string Object::Key(std::string_view name, bool caseless) {
    return caseless ? ToLower(name) : std::string(name);
}

Property* Object::Find(std::string_view name, bool caseless) {
    if (props_.empty())
        return nullptr;
    if (caseless != indexCaseless_) {
        // The movie's case rule is fixed, so this rebuild happens at most once.
        indexCaseless_ = caseless;
        index_.clear();
        for (size_t i = 0; i < props_.size(); ++i)
            if (!props_[i].deleted)
                index_[Key(props_[i].name, caseless)] = i;
    }
    auto it = index_.find(Key(name, caseless));
    return it == index_.end() ? nullptr : &props_[it->second];
}

// An existing property keeps its flags and loses any getter or setter; the flags argument applies
// only to a new property.
Property& Object::Define(std::string_view name, Value value, bool caseless, uint16_t flags) {
    if (Property* p = Find(name, caseless)) {
        p->value = std::move(value);
        p->getter = p->setter = nullptr;
        return *p;
    }
    // The first property fixes the index's case rule, so its key matches what Find looks up with
    // the same rule.
    if (props_.empty())
        indexCaseless_ = caseless;
    index_[Key(name, indexCaseless_)] = props_.size();
    props_.push_back({std::string(name), std::move(value), nullptr, nullptr, flags, false});
    return props_.back();
}

bool Object::Remove(std::string_view name, bool caseless) {
    Property* p = Find(name, caseless);
    if (!p || (p->flags & PropFlag::DontDelete))
        return false;
    p->deleted = true;
    p->value = Value();
    index_.erase(Key(name, indexCaseless_));
    // Compaction needs more than 32 deleted slots that are also more than half the vector. With 40
    // slots it runs on the 33rd removal (33 × 2 = 66 > 40).
    if (++deletedCount_ > 32 && deletedCount_ * 2 > props_.size())
        Compact();
    return true;
}

void Object::Compact() {
    std::vector<Property> kept;
    kept.reserve(props_.size() - deletedCount_);
    for (Property& p : props_)
        if (!p.deleted)
            kept.push_back(std::move(p));
    props_ = std::move(kept);
    deletedCount_ = 0;
    index_.clear();
    for (size_t i = 0; i < props_.size(); ++i)
        index_[Key(props_[i].name, indexCaseless_)] = i;
}

} // namespace core::avm1
