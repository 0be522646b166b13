// The IUnknown of komview.exe's COM objects: one interface given, its
// references counted, the object deleted at the last Release and not before.
#include "view/win32/TComObject.h"

#include <gtest/gtest.h>

#include <ole2.h>

namespace kom::test {
namespace {

class TCountedSource final : public kom::view::win32::TComObject<IDropSource, IID_IDropSource> {
public:
    explicit TCountedSource(int& deleted) : deleted_(deleted) {}
    ~TCountedSource() override { ++deleted_; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return S_OK; }

private:
    int& deleted_;
};

TEST(TComObjectTest, GivesItsInterfaceAndIsDeletedAtTheLastRelease)
{
    int deleted = 0;
    IDropSource* source = new TCountedSource(deleted);
    struct Asked {
        const IID* id;
        bool given;
    };
    for (const Asked& asked : {Asked{&IID_IUnknown, true}, Asked{&IID_IDropSource, true},
                               Asked{&IID_IDataObject, false}, Asked{&IID_IDropTarget, false}}) {
        void* object = reinterpret_cast<void*>(1);
        const HRESULT result = source->QueryInterface(*asked.id, &object);
        if (asked.given) {
            // Stopped at the first fault: a later call would reach a deleted object.
            ASSERT_EQ(result, S_OK);
            EXPECT_EQ(object, static_cast<void*>(source)) << "the one object";
            EXPECT_EQ(source->Release(), 1u) << "QueryInterface added a reference";
            ASSERT_EQ(deleted, 0) << "deleted while the maker holds it";
        } else {
            EXPECT_EQ(result, E_NOINTERFACE);
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(source->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(source->AddRef(), 2u);
    EXPECT_EQ(source->Release(), 1u);
    ASSERT_EQ(deleted, 0);
    EXPECT_EQ(source->Release(), 0u);
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace kom::test
