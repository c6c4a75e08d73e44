// The package's own unit; its initialization runs when the package is loaded.
namespace Pkg_lib {
extern const char* const PackageName = "_lib.bpl";
}
