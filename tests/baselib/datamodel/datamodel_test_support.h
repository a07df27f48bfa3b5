// Test aids for the data model: a viewer that counts its notifications and an
// assertion check by text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "baselib/datamodel/model.h"
#include "baselib/debugtools/assert.h"

// Counts OnModelChanged; an optional action runs inside each notification.
class COUNTING_VIEWER : public SINGLE_MODEL_VIEWER
{
public:
    COUNTING_VIEWER() = default;
    explicit COUNTING_VIEWER(std::vector<COUNTING_VIEWER*>* order) : mOrder(order) {}

    void OnModelChanged() override
    {
        ++count;
        if (mOrder != nullptr)
            mOrder->push_back(this);
        if (onChange)
            onChange();
    }

    int count = 0;
    std::function<void()> onChange;

private:
    std::vector<COUNTING_VIEWER*>* mOrder = nullptr;
};

// True when some captured report holds text (a condition or a message).
inline bool Reported(const ASSERTION_CAPTURE& capture, const std::string& text)
{
    for (const std::string& entry : capture.Entries())
        if (entry.find(text) != std::string::npos)
            return true;
    return false;
}
