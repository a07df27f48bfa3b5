// A picture cell of an install page's list that hands its click to the
// controller as a list notification: the list, the row's data, then the
// cell's kind.
#pragma once

#include <string>

#include "controls/grid_items.h"
#include "controls/skin_values.h"
#include "pages/framework/iview.h"

class CInstallListButtonItem : public CImageItem
{
public:
    CInstallListButtonItem(IControls* owner, int listId, int kind, const std::u16string& tooltip,
                           const char* image, int frame)
        : CImageItem(SkinImageFrames(image, 1), CString(SkinImagePath(image)), frame), m_owner(owner),
          m_listId(listId), m_kind(kind)
    {
        SetValue(_variant_t(CString(tooltip)), FALSE);
    }
    BOOL OnClickValue(UINT message, CPoint point) override
    {
        CBCGPGridRow* row = GetParentRow();
        if (message != WM_LBUTTONUP || row == nullptr || m_owner == nullptr)
            return CImageItem::OnClickValue(message, point);
        m_owner->OnListNotify(m_listId, row->GetRowId(), uintptr_t(row->GetData()), uint32_t(m_kind));
        return TRUE;
    }

private:
    IControls* m_owner;
    int m_listId;
    int m_kind;
};
