// The program as a module of the component framework: the four exports the
// framework's host calls by name. They are exported from the executable
// itself, undecorated, so the module loader finds them there.
#pragma once

class IREPOSITORY;

extern "C"
{

    // Takes the repository, registers the module, its log sink, its factories and
    // its start-up phases, and acquires the eight services of module_services.h.
    __attribute__((visibility("default"))) void InitModule(IREPOSITORY* repository);
    // Gives the eight services back and sets their globals to null. The sink stays
    // registered and the repository slot keeps its value.
    __attribute__((visibility("default"))) void DoneModule();
    // The module's name, "PELLORA"; the same pointer on every call.
    __attribute__((visibility("default"))) const char16_t* LoadModuleConfiguration();
    // The process's session logger (an IRK_LOGGER), made on the first call and
    // never destroyed.
    __attribute__((visibility("default"))) void* LoggerFactory();
}
