-- Words a nickname may not contain (compared exactly, case included).
CHARLIST = {
  "管理员", "系统消息", "客服", "官方", "版主", "GM", "admin", "Admin", "ADMIN",
}
