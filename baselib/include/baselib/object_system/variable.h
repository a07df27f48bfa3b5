// VARIABLE: an object that holds one VALUE and reacts to every change of it.
//
// Its extras live in an extension record that exists only while one is in
// use: a value model whose viewers hear of each change, a binding to a data
// model (content and model follow each other), and a change callback.
#pragma once

#include "baselib/object_system/object.h"
#include "baselib/object_system/value.h"

class VARIABLE;
class VALUE_MODEL;

// The content of a variable: a value that knows its variable.
class VARIABLE_CONTENT : public VALUE
{
public:
    explicit VARIABLE_CONTENT(VARIABLE* variable) : mVariable(variable) { SetVariableFlag(); }
    VARIABLE_CONTENT(const VARIABLE_CONTENT&) = delete;
    VARIABLE_CONTENT& operator=(const VARIABLE_CONTENT&) = delete;
    VARIABLE* GetVariable() const { return mVariable; }

private:
    friend class VARIABLE;
    VARIABLE* mVariable;
};

// Keeps a variable bound to a data model; owned by the variable's record.
class VARIABLE_BINDING
{
public:
    virtual ~VARIABLE_BINDING() = default;
    virtual void Detach() {}
    // The bound model; may be null.
    virtual MODEL* GetBoundModel() = 0;
};

class VARIABLE : public OBJECT
{
public:
    // Object flag bits.
    static constexpr uint32_t FLAG_INVERT_BOOL = 64;
    static constexpr uint32_t FLAG_IN_CALLBACK = 128;
    static constexpr uint32_t FLAG_UPDATING = 512;
    static constexpr uint32_t FLAG_CONVERT_WIDTH = 1024;

    VARIABLE();
    ~VARIABLE() override;

    const char* GetClassName() override { return "VARIABLE"; }
    // value and VALUE: the content.
    bool GetProperty(TOKEN key, VALUE* out) override;
    bool SetProperty(TOKEN key, const VALUE& value) override;
    // SET and __assign with one argument assign it.
    int Call(TOKEN method, FRAME& frame) override;

    VALUE& Content() { return mContent; }
    const VALUE& Content() const { return mContent; }

    // After every change of the content.
    void Changed();
    // Made on first request; owned by the variable.
    VALUE_MODEL* GetValueModel();
    // Takes the model's value without writing it back.
    void UpdateFromModel(MODEL* model);
    void Unbind();

    // The record's binding (owned; replaces and deletes an earlier one) and
    // change callback (a callable object, held by reference); null removes.
    void SetBinding(VARIABLE_BINDING* binding);
    void SetChangeCallback(OBJECT* callback);
    bool HasExtension() const;

private:
    struct EXTENSION;
    EXTENSION* FindExtension() const;
    EXTENSION* MakeExtension();
    void RemoveIfEmpty();
    void RemoveExtension();

    VARIABLE_CONTENT mContent;
};
