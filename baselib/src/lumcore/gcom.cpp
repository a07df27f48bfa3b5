/*
 * Holds one repository pointer, null at first, and exposes it by reference.
 */
#include "baselib/lumcore/gcom.h"

IREPOSITORY* g_pRepository = nullptr;

IREPOSITORY*& GetRepositorySlot()
{
    return g_pRepository;
}
