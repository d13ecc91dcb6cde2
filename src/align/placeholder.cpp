// Keeps the library non-empty until the alignment code lands.
namespace brindle::align {
int alignmentLibraryVersion() { return 0; }
}  // namespace brindle::align
