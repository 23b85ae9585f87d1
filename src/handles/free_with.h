#pragma once
// The deleter of every C handle owner: gives the handle back to its library's release function.
//   using LiqImage = std::unique_ptr<liq_image, handles::FreeWith<liq_image_destroy>>;
// std::unique_ptr never calls its deleter with a null pointer, so `release` need not accept one.

namespace handles {

template <auto release>
struct FreeWith {
  template <class T>
  void operator()(T* handle) const noexcept {
    release(handle);
  }
};

}  // namespace handles
