-- Skin of the login dialog (550 x 350). Pictures are Windows bitmaps read
-- from the installation folder; buttons are strips of four pictures:
-- normal, hover, pushed, disabled.
LOGIN_MAIN_BG = { Rect = "0,0,550,350", TexFile = "skin\\login_bg.bmp" }
LOGIN_IMAGE = { Rect = "20,310,510,30", TexFile = "skin\\login_logo.bmp" }

LOGIN_MIN_BTN = { Rect = "490,10,25,20", TexFile = "skin\\btn_min.bmp", TexWidth = 25,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_CLOSE_BTN = { Rect = "517,10,25,20", TexFile = "skin\\btn_close.bmp", TexWidth = 25,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_LOGIN_BTN = { Rect = "400,190,100,34", TexFile = "skin\\btn_login.bmp", TexWidth = 100,
                    Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
LOGIN_REISTER_BTN = { Rect = "400,232,100,26", TexFile = "skin\\btn_reg.bmp", TexWidth = 100,
                      Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }

-- The small button beside the password box (control 1017 of the dialog).
LOGIN_BUTTON3 = { Rect = "370,226,24,24", TexFile = "skin\\btn_keyboard.bmp", TexWidth = 24,
                  Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }

LOGIN_USERNAME_WND = { Rect = "145,192,220,24" }
LOGIN_PASSWORD_WND = { Rect = "145,226,220,24" }
LOGIN_SAVEPASSWORD = { Rect = "150,262,16,16" }
LOGIN_AUTOLOGIN = { Rect = "270,262,16,16" }
