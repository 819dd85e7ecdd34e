// Owner of one interface reference of the AAF library: released when the owner goes, so
// that every return path of a writer operation lets go of what it obtained.
#pragma once

#include "aafcom/aafInterfaces.h"

template <typename T>
class AAFRef {
public:
    AAFRef() = default;
    ~AAFRef() { reset(); }
    AAFRef(const AAFRef&) = delete;
    AAFRef& operator=(const AAFRef&) = delete;

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    // Out-parameter slot for a call that hands over a new reference.
    T** out() {
        reset();
        return &ptr_;
    }
    IUnknown** unknown() { return reinterpret_cast<IUnknown**>(out()); }
    void** any() { return reinterpret_cast<void**>(out()); }
    void reset() {
        if (ptr_ != nullptr) ptr_->Release();
        ptr_ = nullptr;
    }

private:
    T* ptr_ = nullptr;
};
