// The setup commands against a temporary program folder: what they store and what they refuse.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nvr/app/setup_commands.h"
#include "nvr/core/store/config_ini.h"
#include "nvr/core/store/db_setup.h"
#include "nvr/core/store/ini_file.h"
#include "nvr/core/store/recorder_db.h"
#include "nvr/core/store/settings_files.h"
#include "tests/core/core_test_support.h"

namespace {

class SetupCommandsTest : public coretest::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    runtime_ = Path("runtime");
    mkdir(runtime_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);  // no running recorder is seen
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    TempHome::TearDown();
  }

  // Runs a command; its output in out_ and err_.
  int Run(const std::vector<std::string>& args) {
    char* out = nullptr;
    char* err = nullptr;
    size_t out_size = 0;
    size_t err_size = 0;
    FILE* o = open_memstream(&out, &out_size);
    FILE* e = open_memstream(&err, &err_size);
    const int code = nvrapp::RunSetupCommand(args, home_, nvrapp::SetupIo{o, e});
    fclose(o);
    fclose(e);
    out_.assign(out, out_size);
    err_.assign(err, err_size);
    free(out);
    free(err);
    return code;
  }
  void InitDb() { ASSERT_EQ(Run({"--init-db", "--password", "Adm1n-Pw"}), 0) << err_; }

  std::vector<nvr::DeviceRecord> Devices() {
    nvr::DbConnection conn;
    EXPECT_EQ(nvr::DbOpen(conn, nvr::DatabasePath(home_)), 1);
    nvr::RecorderDb db(conn);
    std::vector<nvr::DeviceRecord> rows;
    EXPECT_TRUE(db.AllDevices(&rows));
    return rows;
  }

  std::string runtime_;
  std::string out_;
  std::string err_;
};

TEST_F(SetupCommandsTest, InitDbCreatesTheFolderOnceAndPrintsAGeneratedPasswordOnce) {
  ASSERT_EQ(Run({"--init-db"}), 0) << err_;
  const std::string marker = "admin password (shown only now): ";
  const size_t at = out_.find(marker);
  ASSERT_NE(at, std::string::npos) << out_;
  const std::string password = out_.substr(at + marker.size(), 16);
  EXPECT_TRUE(Exists(Path("log")));
  EXPECT_TRUE(Exists(Path("storage")));
  int error = 0;
  EXPECT_EQ(nvr::ReadExitFlag(nvr::ConfigIniPath(home_), &error), "1");
  {
    nvr::DbConnection conn;
    ASSERT_EQ(nvr::DbOpen(conn, nvr::DatabasePath(home_)), 1);
    nvr::RecorderDb db(conn);
    EXPECT_EQ(db.CheckLogin("admin", password), nvr::LoginResult::kAccepted);
  }

  EXPECT_EQ(Run({"--init-db", "--password", "other"}), 1);
  EXPECT_NE(err_.find("exists already"), std::string::npos);
  nvr::DbConnection conn;
  ASSERT_EQ(nvr::DbOpen(conn, nvr::DatabasePath(home_)), 1);
  nvr::RecorderDb db(conn);
  EXPECT_EQ(db.CheckLogin("admin", password), nvr::LoginResult::kAccepted);
  EXPECT_EQ(Run({"--init-db", "extra"}), 2);
}

TEST_F(SetupCommandsTest, CommandsWithoutADatabaseSaySoAndChangeNothing) {
  EXPECT_EQ(Run({"--add-device", "Gate", "127.0.0.1", "554", "1", "u", "p"}), 1);
  EXPECT_NE(err_.find("Connect database failed"), std::string::npos);
  EXPECT_EQ(Run({"--add-schedule", "Always", "everyday", "0000", "2359"}), 1);
  EXPECT_EQ(Run({"--set", "split-minutes", "5"}), 1);
  EXPECT_FALSE(Exists(Path("NVRData")));
}

TEST_F(SetupCommandsTest, AddDeviceChecksLikeTheDeviceDialog) {
  InitDb();
  ASSERT_EQ(Run({"--add-device", " Gate ", "127.0.0.1", "554", "1", "admin", "pw"}), 0) << err_;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"gate", "10.0.0.9", "554", "1", "u", "p"}, 1, "name was existent already"},
      {{"Yard", "127.0.0.1", "554", "1", "u", "p"}, 1, "Device name was existent already!"},
      {{"Yard", "127.0.0.1", "554", "5", "u", "p"}, 2, "CHANNEL must be 1 to 4"},
      {{"Yard", "127.0.0.1", "554", "2", "u", "p", "--schedule", "99"}, 1,
       "no schedule has the id 99"},
      {{"Yard", "127.0.0.1", "554"}, 2, "usage: QV_NVR --add-device"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--add-device"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.code) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
  // The same host and port on another channel is another device.
  ASSERT_EQ(Run({"--add-device", "Yard", "127.0.0.1", "554", "2", "u", "p", "--stream", "1"}), 0);
  const std::vector<nvr::DeviceRecord> rows = Devices();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Gate");
  EXPECT_EQ(rows[0].channel, 0);
  EXPECT_EQ(rows[1].channel, 1);
  EXPECT_EQ(rows[1].stream_type, 1);
  EXPECT_EQ(rows[1].schedule_id, 0);
}

// Any RTSP camera by its URL: host and port from it, channel 1, the credentials moved into
// their fields, the transport as asked; the list shows the URL.
TEST_F(SetupCommandsTest, AddDeviceByUrl) {
  InitDb();
  ASSERT_EQ(Run({"--add-device", "Lobby", "rtsp://admin:se%3Acret@10.0.0.5:8554/stream1", "--transport", "udp"}), 0)
      << err_;
  ASSERT_EQ(Run({"--add-device", "Lobby sub", "rtsp://10.0.0.5:8554/stream2", "viewer", "pw"}), 0) << err_;
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"Again", "rtsp://10.0.0.5:8554/stream1"}, 1, "existent already"},
      {{"Bad", "rtsp://10.0.0.5:0/x"}, 2, "the URL must read"},
      {{"Twice", "rtsp://u:p@h/x", "u", "p"}, 2, "given twice"},
      {{"Stream", "rtsp://h/x", "--stream", "1"}, 2, "--stream is for"},
      {{"Long", "rtsp://h/" + std::string(130, 'x')}, 2, "too long"},
      {{"Udp?", "rtsp://h/x", "--transport", "sctp"}, 2, "--transport must be"},
      {{"Three", "rtsp://h/x", "u"}, 2, "usage: QV_NVR --add-device"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--add-device"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.code) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
  const std::vector<nvr::DeviceRecord> rows = Devices();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].url, "10.0.0.5");
  EXPECT_EQ(rows[0].rtsp_port, 8554);
  EXPECT_EQ(rows[0].channel, 0);
  EXPECT_EQ(rows[0].stream_url, "rtsp://10.0.0.5:8554/stream1");
  EXPECT_EQ(rows[0].username, "admin");
  EXPECT_EQ(rows[0].password, "se:cret");
  EXPECT_EQ(rows[0].transport, 0);
  EXPECT_EQ(rows[1].username, "viewer");
  EXPECT_EQ(rows[1].transport, 1);
  ASSERT_EQ(Run({"--list-devices"}), 0);
  EXPECT_NE(out_.find("rtsp://10.0.0.5:8554/stream1 (UDP)"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("se:cret"), std::string::npos) << "no password in the list";
}

TEST_F(SetupCommandsTest, SchedulesAreWrittenWithTheirIdAndDevicesCanUseThem) {
  InitDb();
  ASSERT_EQ(Run({"--add-schedule", "Always", "everyday", "0000", "2359", "weekdays", "08:00",
                 "1700"}),
            0)
      << err_;
  const int32_t id = std::atoi(out_.c_str());  // the id alone on the first line
  ASSERT_GT(id, 0);
  const std::vector<nvr::ScheduleRecord> schedules =
      nvr::ReadSchedules(nvr::ScheduleDatPath(home_));
  ASSERT_EQ(schedules.size(), 1u);
  EXPECT_EQ(schedules[0].id, id);
  EXPECT_STREQ(schedules[0].name, "Always");
  EXPECT_EQ(schedules[0].day_code[0], 10);
  EXPECT_EQ(schedules[0].end[0], 2359);
  EXPECT_EQ(schedules[0].day_code[1], 8);
  EXPECT_EQ(schedules[0].start[1], 800);

  EXPECT_EQ(Run({"--add-schedule", "Always", "mon", "0800", "0900"}), 1);
  EXPECT_NE(err_.find("Duplicate schedule name."), std::string::npos);
  EXPECT_EQ(Run({"--add-schedule", "Late", "mon", "0900", "0800"}), 1);
  EXPECT_NE(err_.find("Time Setting error!"), std::string::npos);
  EXPECT_EQ(Run({"--add-schedule", "Late", "mon", "0900"}), 2);
  EXPECT_EQ(nvr::ReadSchedules(nvr::ScheduleDatPath(home_)).size(), 1u);

  ASSERT_EQ(Run({"--add-device", "Gate", "h", "554", "1", "u", "p", "--schedule",
                 std::to_string(id)}),
            0)
      << err_;
  EXPECT_EQ(Devices()[0].schedule_id, id);
  ASSERT_EQ(Run({"--list-devices"}), 0);
  EXPECT_NE(out_.find("Always [" + std::to_string(id) + "]"), std::string::npos) << out_;
}

TEST_F(SetupCommandsTest, SettingsAndDrivesGoToLocalDatAndConfigIni) {
  InitDb();
  ASSERT_EQ(Run({"--set", "split-minutes", "1"}), 0) << err_;
  ASSERT_EQ(Run({"--set", "disk-full", "stop"}), 0) << err_;
  ASSERT_EQ(Run({"--set", "watchdog", "on"}), 0) << err_;
  EXPECT_EQ(Run({"--set", "split-minutes", "0"}), 2);
  EXPECT_EQ(Run({"--set", "hotkey", "G"}), 2);

  const std::string disk = Path("disk2");
  mkdir(disk.c_str(), 0755);
  ASSERT_EQ(Run({"--drive", "d", disk, "300"}), 0) << err_;
  ASSERT_EQ(Run({"--drive", "C", Path("storage"), "100"}), 0) << err_;
  EXPECT_EQ(Run({"--drive", "D", disk, "-1"}), 2);

  const nvr::SettingsBlock s = nvr::ReadSettings(nvr::LocalDatPath(home_), nvr::DriveMap());
  EXPECT_EQ(s.split_minutes, 1);
  EXPECT_EQ(s.disk_full_policy, 0);
  EXPECT_EQ(s.watchdog, 1);
  EXPECT_EQ(s.hotkey, 71);
  // Recording still starts on C; D follows.
  EXPECT_EQ(s.drives[0].letter, 'C');
  EXPECT_EQ(s.drives[0].reserve_mb, 100u);
  EXPECT_EQ(s.drives[1].letter, 'D');
  EXPECT_EQ(s.drives[1].reserve_mb, 300u);
  EXPECT_EQ(s.drives[2].letter, 0);
  const std::string ini = nvr::ConfigIniPath(home_);
  EXPECT_EQ(nvr::ReadIniString(ini, "DRIVES", "C"), Path("storage"));
  EXPECT_EQ(nvr::ReadIniString(ini, "DRIVES", "D"), disk);
  EXPECT_EQ(nvr::ReadIniString(ini, "OTHER", "exit"), "1");
}

}  // namespace
