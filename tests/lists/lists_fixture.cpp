// The lists tests use the same database fixture as the library tests.
#include "../library/library_fixture.cpp"
