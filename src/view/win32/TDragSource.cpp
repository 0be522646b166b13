/*
 * Offers dragged entries to other programs as a file drop through OLE. DragOut hands DoDragDrop
 * two objects: the drop source decides when the drag ends, and the data object answers the
 * target's questions. Asking which formats exist costs nothing; only GetData runs the writer, and
 * its list is kept for later requests. The calling thread must have initialised OLE.
 */
#include "view/win32/TDragSource.h"

#include "ui/win32/DropFilesBlock.h"
#include "view/win32/TComObject.h"

#include <shlobj.h>

#include <optional>
#include <utility>

namespace kom::view::win32 {
namespace {

// The object behind the drag: CF_HDROP of files written on the first ask.
class TDraggedFiles final : public TComObject<IDataObject, IID_IDataObject> {
public:
    explicit TDraggedFiles(TWriteDragged write) : write_(std::move(write)) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format == nullptr || medium == nullptr)
            return E_INVALIDARG;
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        // The optional tells "not asked yet" from "asked, and nothing came". An empty list is
        // therefore kept too, and a target that asks again does not start the writing anew.
        if (!files_)
            files_ = write_();
        if (files_->empty())
            return E_UNEXPECTED;
        // A new block for each request, since the receiver frees the one it gets; the null
        // pUnkForRelease below leaves that to it.
        HGLOBAL block = kom::ui::win32::DropFilesBlock(*files_);
        if (block == nullptr)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        if (format == nullptr)
            return E_INVALIDARG;
        if (format->cfFormat != CF_HDROP)
            return DV_E_FORMATETC;
        // tymed is a set of bits: a target that takes several media passes as long as global
        // memory is among them.
        if ((format->tymed & TYMED_HGLOBAL) == 0)
            return DV_E_TYMED;
        return format->dwAspect == DVASPECT_CONTENT ? S_OK : DV_E_DVASPECT;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out != nullptr)
            out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override
    {
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        FORMATETC offered{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &offered, formats);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    TWriteDragged write_;
    std::optional<std::vector<std::filesystem::path>> files_;
};

// The drag's end: the left button released drops, Escape cancels.
class TDropSource final : public TComObject<IDropSource, IID_IDropSource> {
public:
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // Escape is tested first, so it cancels even when the button is released at the same
        // moment.
        if (escape)
            return DRAGDROP_S_CANCEL;
        if ((keys & MK_LBUTTON) == 0)
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

} // namespace

DWORD DragOut(TWriteDragged write)
{
    auto* data = new TDraggedFiles(std::move(write));
    auto* source = new TDropSource;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    // Gives up only the maker's references; a target that still holds the data object keeps it
    // alive, along with its list of files.
    source->Release();
    data->Release();
    // The effect counts only after a real drop; a cancelled or failed drag reports none.
    return result == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

} // namespace kom::view::win32
