// IUnknown for a COM object of one interface: QueryInterface gives it for
// IID_IUnknown and the interface's own id, the count of references is
// atomic, and the last Release deletes the object (made with new, its count
// starting at one for the maker's reference).
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <atomic>

namespace kom::view::win32 {

template <class Interface, const IID& kInterfaceId>
class TComObject : public Interface {
public:
    TComObject() = default;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, kInterfaceId)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~TComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

} // namespace kom::view::win32
