// Renderer choice, the OpenGL retry rule and the GPU adapter ranking.

#include <gtest/gtest.h>

#include "quarn_desktop/shell/renderer.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace shell = quarn_desktop::shell;
using shell::Renderer;

TEST(ShellRenderer, ChoiceFromTheVariable) {
  const std::pair<std::optional<std::string_view>, Renderer> cases[] = {
      {std::nullopt, Renderer::Automatic}, {"", Renderer::Automatic},    {" GL ", Renderer::OpenGl},
      {"OpenGL", Renderer::OpenGl},        {"glow", Renderer::OpenGl},   {"WGPU", Renderer::Gpu},
      {"gpu\t", Renderer::Gpu},            {"vulkan", Renderer::Automatic}, {"g l", Renderer::Automatic},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(shell::renderer_choice(value), want) << value.value_or("(unset)");
}

TEST(ShellRenderer, RetryOnlyAfterAnAutomaticGpuFailureBeforeTheApplication) {
  EXPECT_TRUE(shell::retry_with_opengl(Renderer::Automatic, true, false));
  EXPECT_FALSE(shell::retry_with_opengl(Renderer::Automatic, true, true));
  EXPECT_FALSE(shell::retry_with_opengl(Renderer::Gpu, true, false));
  EXPECT_FALSE(shell::retry_with_opengl(Renderer::Automatic, false, false));
  // This build draws with OpenGL; a GPU renderer asked for by name is refused.
  EXPECT_EQ(shell::startable_renderer(Renderer::Automatic), Renderer::OpenGl);
  EXPECT_EQ(shell::startable_renderer(Renderer::Gpu).error(), "the GPU renderer is not available in this build");
}

TEST(ShellRenderer, PciIdsFromDeviceIdentifiers) {
  const std::string_view id = "PCI\\VEN_10DE&DEV_2484&SUBSYS_146B10DE&REV_A1";
  EXPECT_EQ(shell::pci_ids(id, "VEN_"), 0x10DEu);
  EXPECT_EQ(shell::pci_ids(id, "dev_"), 0x2484u);
  EXPECT_EQ(shell::pci_ids("PCI\\DEV_2484", "VEN_"), std::nullopt);
  EXPECT_EQ(shell::pci_ids("PCI\\VEN_&VEN_zz&VEN_8086", "VEN_"), 0x8086u);  // unreadable parts passed over
  EXPECT_EQ(shell::pci_ids("VEN_100000000", "VEN_"), std::nullopt);        // more than 32 bits

  const shell::DisplayDevice devices[] = {
      {"PCI\\VEN_8086&DEV_9A49", true, false},
      {"PCI\\VEN_8086&DEV_9A49", true, true},   // the same GPU drives the primary display
      {"PCI\\VEN_10DE&DEV_2484", false, false},  // not on the desktop
      {"ROOT\\BasicDisplay", true, false},
  };
  EXPECT_EQ(shell::display_gpus(devices), (std::vector<shell::DisplayGpu>{{0x8086, 0x9A49, true}}));
}

TEST(ShellRenderer, AdapterDrivingThePrimaryDisplayWins) {
  using T = shell::DeviceType;
  const shell::Adapter laptop[] = {
      {"GeForce", 0x10DE, 0x2484, T::DiscreteGpu, "Vulkan", true},
      {"Iris Xe", 0x8086, 0x9A49, T::IntegratedGpu, "Vulkan", true},
      {"llvmpipe", 0x10005, 0, T::Cpu, "Vulkan", true},
  };
  const shell::DisplayGpu integrated_primary[] = {{0x8086, 0x9A49, true}};
  EXPECT_EQ(shell::select_adapter(laptop, integrated_primary, true), 1u);
  // No display list: integrated before discrete, the software device last.
  EXPECT_EQ(shell::select_adapter(laptop, {}, true), 1u);

  const shell::Adapter two[] = {
      {"first", 0x10DE, 1, T::DiscreteGpu, "Dx12", true},
      {"second", 0x10DE, 2, T::DiscreteGpu, "Dx12", true},
  };
  const shell::DisplayGpu second_primary[] = {{0x10DE, 1, false}, {0x10DE, 2, true}};
  EXPECT_EQ(shell::select_adapter(two, second_primary, true), 1u);
  const shell::DisplayGpu neither_primary[] = {{0x10DE, 1, false}, {0x10DE, 2, false}};
  EXPECT_EQ(shell::select_adapter(two, neither_primary, true), 0u);  // a tie: the earlier one

  // Only adapters that can present to the window count.
  const shell::Adapter blind[] = {{"headless", 1, 1, T::DiscreteGpu, "Vulkan", false}};
  EXPECT_EQ(shell::select_adapter(blind, {}, true).error(), "no GPU can draw to this window");
  EXPECT_EQ(shell::select_adapter(blind, {}, false), 0u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
