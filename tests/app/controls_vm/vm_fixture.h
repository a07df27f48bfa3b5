// The visual manager over the default skin, installed as the kit's manager, and a canvas to draw on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QColor>
#include <QImage>

#include "controls/visual_manager.h"
#include "skin/pellora_skin.h"
#include "ui/afx.h"
#include "ui/qt_interop.h"

namespace vm_test
{
// A memory DC over a bitmap filled with one colour.
struct Canvas
{
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255))
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, width, height);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height, fill);
    }
    ~Canvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    bool Save(const std::filesystem::path& path)
    {
        return CImageFile::Save(bitmap, path.u16string().c_str());
    }
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

// Writes a PNG of one colour (or, with mark, that colour with a single marked pixel at the origin).
inline std::u16string SolidPng(const std::filesystem::path& path, int width, int height, COLORREF colour,
                               COLORREF mark = COLORREF(-1))
{
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    if (mark != COLORREF(-1))
        img.setPixelColor(0, 0, QColor(GetRValue(mark), GetGValue(mark), GetBValue(mark)));
    img.save(QString::fromStdString(path.string()), "PNG");
    return path.u16string();
}

class VisualManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AfxEnsureUiApplication();
        const std::filesystem::path data = std::filesystem::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data";
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(data);
        ::setenv("QUORVEX_RUNTIME_DIR", data.c_str(), 1);
        m_skin = std::make_unique<PelloraSkin>(u"skin\\zevskin.json");
        ASSERT_TRUE(m_skin->IsLoaded());
        g_Skin = m_skin.get();
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
        vm = GetSkinVisualManager();
        ASSERT_NE(nullptr, vm);
    }
    void TearDown() override
    {
        CBCGPVisualManager::DestroyInstance();
        g_Skin = nullptr;
        m_skin.reset();
        std::filesystem::current_path(m_previous);
    }

    CVisualManager* vm = nullptr;

private:
    std::unique_ptr<PelloraSkin> m_skin;
    std::filesystem::path m_previous;
};
} // namespace vm_test
