// The one source of the object libraries that make the precompiled headers (cmake/PrecompiledHeaders.cmake): a target
// makes its precompiled header only when it has a source to compile with it. Its object is never linked.
namespace kolu::precompiled_headers
{
} // namespace kolu::precompiled_headers
