#include "lumcore_proxy.h"

#include <lua.hpp>

#include <string>

#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/irootdir_factory.h"

namespace framework
{
namespace
{

// A script larger than this is refused rather than read into memory.
constexpr int64_t kMaxScriptBytes = 16 * 1024 * 1024;

// print() goes to the log: the program has no console.
int LogPrint(lua_State* state)
{
    std::string line;
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
    {
        size_t length = 0;
        const char* text = luaL_tolstring(state, i, &length);
        if (i > 1)
            line += '\t';
        line.append(text, length);
        lua_pop(state, 1);
    }
    DebugLog({"lua", 3, __FILE__}, "%s", line.c_str());
    return 0;
}

// The libraries a script gets: computation and text only. Files, processes
// and loading further code stay out of reach, since the script comes from a
// folder anyone may write to.
void OpenLibraries(lua_State* state)
{
    const luaL_Reg libraries[] = {
        {LUA_GNAME, luaopen_base},       {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8}, {LUA_COLIBNAME, luaopen_coroutine},
    };
    for (const luaL_Reg& library : libraries)
    {
        luaL_requiref(state, library.name, library.func, 1);
        lua_pop(state, 1);
    }
    for (const char* name : {"dofile", "loadfile", "load", "require"})
    {
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    lua_pushcfunction(state, LogPrint);
    lua_setglobal(state, "print");
}

bool ReadAll(IROOT_FILE* file, std::string& out)
{
    const int64_t size = file->GetSize();
    if (size < 0 || size > kMaxScriptBytes || file->Seek(0, ROOT_SEEK_BEGIN) < 0)
        return false;
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size())
    {
        const int64_t read = file->Read(out.data() + done, static_cast<uint32_t>(out.size() - done));
        if (read <= 0)
            break;
        done += static_cast<size_t>(read);
    }
    out.resize(done);
    return true;
}

} // namespace

bool LUMCORE_PROXY::RunScript(IROOT_FILE* file)
{
    std::string source;
    if (file == nullptr || !ReadAll(file, source))
    {
        DebugLog({"lua", 1, __FILE__}, "The script cannot be read");
        return false;
    }
    lua_State* state = luaL_newstate();
    if (state == nullptr)
        return false;
    OpenLibraries(state);
    // Text chunks only: a precompiled chunk can break the interpreter.
    bool ok = luaL_loadbufferx(state, source.data(), source.size(), "=script", "t") == LUA_OK &&
              lua_pcall(state, 0, 0, 0) == LUA_OK;
    if (!ok)
    {
        const char* message = lua_tostring(state, -1);
        DebugLog({"lua", 1, __FILE__}, "The script failed: %s",
                 message != nullptr ? message : "(no message)");
    }
    lua_close(state);
    return ok;
}

} // namespace framework
