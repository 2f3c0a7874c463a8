// COM for the Windows Imaging Component's readers and writers: the calling thread's
// COM for as long as one picture is read or written, and a reference that releases
// itself.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

namespace vorlix {

// COM for the calling thread, for as long as one picture is read or written. A
// thread that has COM already (the dialog's, say) keeps it as it was.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

// One reference to a COM object, released when it goes.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** put() { return &object_; }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void Reset() {
        if (object_) object_->Release();
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

}  // namespace vorlix
